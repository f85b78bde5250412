#include <gtest/gtest.h>

#include <string>

#include "reader/graphics/CallbackProbeReader.h"
#include "reader/graphics/FontFileIdentify.h"

namespace {

struct Source {
    std::string data;
    size_t pos = 0;
    size_t reads = 0;
    bool endless = false;  // zeros after the data, without end
};

int nextByte(void* p) {
    auto* s = static_cast<Source*>(p);
    ++s->reads;
    if (s->pos < s->data.size()) return static_cast<unsigned char>(s->data[s->pos++]);
    return s->endless ? 0 : -1;
}

FontFileKind identify(const std::string& s) {
    return identifyFontFileBytes(reinterpret_cast<const uint8_t*>(s.data()), int64_t(s.size()));
}

std::string be16(uint32_t v) { return {char(v >> 8), char(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A minimal CFF: header, Name INDEX with one name, Top DICT INDEX with the given DICT.
std::string cff(const std::string& topDict) {
    return std::string("\x01\x00\x04\x01", 4) + be16(1) + "\x01\x01\x02" + "N" + be16(1) +
           "\x01\x01" + char(1 + topDict.size()) + topDict;
}
// ROS operands (three one-byte numbers) then the ROS operator.
const std::string kRosDict = std::string("\x8c\x8d\x8b\x0c\x1e", 5);
const std::string kVersionDict = std::string("\x8c\x8d\x8b\x00", 4);

// An OpenType file whose third table record is "CFF ", pointing at program.
std::string openType(const std::string& program) {
    std::string s = "OTTO" + be16(3) + be16(0) + be16(0) + be16(0);
    const uint32_t at = 12 + 3 * 16;
    for (const char* tag : {"head", "name", "CFF "})
        s += std::string(tag, 4) + be32(0) + be32(at) + be32(uint32_t(program.size()));
    return s + program;
}

TEST(FontFileIdentify, KindsFromTheFirstBytes) {
    const struct {
        std::string data;
        FontFileKind kind;
    } cases[] = {
        {"%!PS-AdobeFont-1.0: X", FontFileKind::Type1Pfa},
        {"%!FontType1-1.0", FontFileKind::Type1Pfa},
        {std::string("\x80\x01", 2) + le32(16) + "%!PS-AdobeFont-1.0", FontFileKind::Type1Pfb},
        {std::string("\x80\x01", 2) + le32(15) + "%!PS-AdobeFont-1.0", FontFileKind::Unknown},
        {std::string("\x80\x01", 2) + le32(11) + "%!FontType1", FontFileKind::Type1Pfb},
        {std::string("\x80\x01", 2) + le32(10) + "%!FontType1", FontFileKind::Unknown},
        {std::string("\x00\x01\x00\x00", 4) + "rest", FontFileKind::TrueType},
        {"true", FontFileKind::TrueType},
        {"ttcf", FontFileKind::TrueTypeCollection},
        {cff(kVersionDict), FontFileKind::Cff8Bit},
        {cff(kRosDict), FontFileKind::CffCid},
        {"x" + cff(kRosDict), FontFileKind::CffCid},               // one stray leading byte
        {cff(std::string("\x8c\x8d", 2)), FontFileKind::Cff8Bit},  // the DICT ends early
        {openType(cff(kVersionDict)), FontFileKind::OpenTypeCff8Bit},
        {openType(cff(kRosDict)), FontFileKind::OpenTypeCffCid},
        {"OTTO" + be16(0), FontFileKind::Unknown},
        {openType("junk"), FontFileKind::Unknown},
        {"", FontFileKind::Unknown},
        {"%PDF-1.4", FontFileKind::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(identify(c.data), c.kind) << c.data;
    std::string wideName = cff(kRosDict);
    wideName[6] = 5;  // the Name INDEX's offset size
    EXPECT_EQ(identify(wideName), FontFileKind::Unknown);
    EXPECT_EQ(identifyFontFile(nullptr, nullptr), FontFileKind::NoReader);
}

TEST(FontFileIdentify, TheProbeReaderOnlyMovesForward) {
    Source s{std::string(5000, 'a') + "XYZ"};
    CallbackProbeReader r(nextByte, &s);
    EXPECT_EQ(r.byteAt(0), 'a');
    EXPECT_FALSE(r.fill(0, 2000));  // larger than the window
    EXPECT_TRUE(r.matches(5000, "XYZ"));
    EXPECT_EQ(r.byteAt(10), -1);    // before the window
    EXPECT_FALSE(r.fill(5001, 3));  // past the end
    EXPECT_TRUE(r.matches(5001, "YZ"));
    uint32_t v = 0;
    EXPECT_FALSE(r.uintAt(5000, 0, &v));
    EXPECT_FALSE(r.uintAt(5000, 5, &v));
    EXPECT_TRUE(r.uintAt(5000, 2, &v));
    EXPECT_EQ(v, 0x5859u);
}

TEST(FontFileIdentify, ProbingStopsAtTheProgramCap) {
    // An OpenType table record pointing beyond the cap, over endless data: nothing is read
    // to get there.
    Source s{"OTTO" + be16(1) + be16(0) + be16(0) + be16(0) + "CFF " + be32(0) + be32(0x05000000) +
             be32(4)};
    s.endless = true;
    EXPECT_EQ(identifyFontFile(nextByte, &s), FontFileKind::Unknown);
    EXPECT_LE(s.reads, 200u);
    CallbackProbeReader r(nextByte, &s);
    EXPECT_FALSE(r.fill(CallbackProbeReader::kMaxPosition - 1, 2));
}

}  // namespace
