#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reader/graphics/CffParser.h"
#include "reader/graphics/CffTables.h"
#include "reader/graphics/FontFileIdentify.h"

namespace {

using Bytes = std::string;

Bytes u16(uint32_t v) { return {char(v >> 8), char(v)}; }
// A DICT integer in the fixed five-byte form, so that layouts do not depend on values.
Bytes int29(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {char(29), char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
Bytes op(int b) { return Bytes(1, char(b)); }
Bytes op12(int b) { return {char(12), char(b)}; }

Bytes index(const std::vector<Bytes>& entries) {
    if (entries.empty()) return u16(0);
    Bytes data;
    std::vector<uint32_t> offsets = {1};
    for (const Bytes& e : entries) data += e, offsets.push_back(uint32_t(data.size() + 1));
    const int offSize = offsets.back() > 0xFFFF ? 3 : offsets.back() > 0xFF ? 2 : 1;
    Bytes out = u16(uint32_t(entries.size())) + char(offSize);
    for (uint32_t o : offsets) {
        for (int i = offSize - 1; i >= 0; --i) out += char(o >> (8 * i));
    }
    return out + data;
}

// A CFF program: the named body parts follow the four leading INDEXes; the Top DICT is made
// from the parts' final offsets.
struct CffBuilder {
    Bytes name = "TestFont";
    std::vector<Bytes> strings;
    std::vector<std::pair<std::string, Bytes>> parts;
    std::function<Bytes(std::map<std::string, int32_t>&)> top;

    Bytes build() const {
        std::map<std::string, int32_t> at;
        for (const auto& p : parts) at[p.first] = 0;
        Bytes head;
        for (int pass = 0; pass < 2; ++pass) {
            head = Bytes("\x01\x00\x04\x01", 4) + index({name}) + index({top(at)}) +
                   index(strings) + u16(0);
            int32_t pos = int32_t(head.size());
            for (const auto& p : parts) at[p.first] = pos, pos += int32_t(p.second.size());
        }
        for (const auto& p : parts) head += p.second;
        return head;
    }
};

std::vector<Bytes> glyphs(int n) { return std::vector<Bytes>(size_t(n), Bytes("\x0e", 1)); }

// A name-keyed font of four glyphs: charset format 0 (space, A, a custom string), encoding
// format 0 with codes 32, 65, 66 and a supplement mapping 200 to "B".
CffBuilder simpleFont() {
    CffBuilder b;
    b.strings = {"custom"};
    b.parts = {
        {"cs", index(glyphs(4))},
        {"charset", Bytes(1, 0) + u16(1) + u16(34) + u16(391)},
        {"enc", Bytes("\x80\x03\x20\x41\x42\x01\xC8", 7) + u16(35)},
        {"priv", int29(-20) + int29(0) + int29(500) + int29(10) + op(6) + int29(7) + op(19)}};
    b.top = [](std::map<std::string, int32_t>& at) {
        return int29(391) + op(0) + int29(at["charset"]) + op(15) + int29(at["enc"]) + op(16) +
               int29(at["cs"]) + op(17) + int29(27) + int29(at["priv"]) + op(18);
    };
    return b;
}

// A parser with the program it reads (parsers borrow their data).
struct Parsed {
    std::unique_ptr<Bytes> data;
    std::unique_ptr<CffParser> parser;
    CffParser* operator->() const { return parser.get(); }
    CffParser& operator*() const { return *parser; }
    explicit operator bool() const { return bool(parser); }
};

Parsed parse(const Bytes& b) {
    Parsed p{std::make_unique<Bytes>(b), nullptr};
    p.parser = CffParser::create(reinterpret_cast<const uint8_t*>(p.data->data()),
                                 int64_t(p.data->size()));
    return p;
}
FontFileKind identify(const Bytes& b) {
    return identifyFontFileBytes(reinterpret_cast<const uint8_t*>(b.data()), int64_t(b.size()));
}

TEST(CffParser, ReadsNameCharsetEncodingAndPrivateDict) {
    for (const Bytes& prefix : {Bytes(), Bytes(1, '\x00')}) {  // one stray leading byte too
        const Parsed p = parse(prefix + simpleFont().build());
        ASSERT_TRUE(p);
        EXPECT_STREQ(p->name(), "TestFont");
        EXPECT_FALSE(p->isCidKeyed());
        EXPECT_EQ(p->glyphCount(), 4);
        EXPECT_EQ(p->stringForSid(int32_t(p->charsetEntry(3))), "custom");
        EXPECT_EQ(p->stringForSid(p->top().version), "custom");
        ASSERT_TRUE(p->encoding());
        EXPECT_STREQ(p->encoding()[32], "space");
        EXPECT_STREQ(p->encoding()[65], "A");
        EXPECT_STREQ(p->encoding()[66], "custom");
        EXPECT_STREQ(p->encoding()[200], "B");
        EXPECT_EQ(p->encoding()[67], nullptr);
        ASSERT_EQ(p->privateDictCount(), 1);
        const CffPrivateDict& d = p->privateDict(0);
        ASSERT_EQ(d.nBlueValues, 4);
        EXPECT_EQ(d.blueValues[1], -20);  // delta-encoded
        EXPECT_EQ(d.blueValues[3], 490);
        EXPECT_EQ(d.subrsOffset, p->top().privateOffset + 7);
        EXPECT_EQ(identify(prefix + simpleFont().build()), FontFileKind::Cff8Bit);
    }
}

TEST(CffParser, StringForSid) {
    const Parsed p = parse(simpleFont().build());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stringForSid(-1), "");
    EXPECT_EQ(p->stringForSid(0), ".notdef");
    EXPECT_EQ(p->stringForSid(390), "Semibold");
    EXPECT_EQ(p->stringForSid(391), "custom");
    EXPECT_EQ(p->stringForSid(392), "");
}

TEST(CffParser, DecodesOperands) {
    struct Case {
        Bytes in;
        bool charstring;
        double value;
        bool isNumber;
        int64_t length;
    } cases[] = {
        {Bytes("\xF7\x00", 2), false, 108, true, 2},
        {Bytes("\xFB\x00", 2), false, -108, true, 2},
        {Bytes("\x1C\xFF\xFF", 3), false, -1, true, 3},
        {Bytes("\x8B", 1), false, 0, true, 1},
        {Bytes("\x1D\xFF\xFF\xFF\xFE", 5), false, -2, true, 5},
        {Bytes("\x1E\xE2\xA2\x5F", 4), false, -2.25, true, 4},
        {Bytes("\x1E\x1C\x3F", 3), false, 1e-3, true, 3},
        {Bytes("\x1E\x12", 2), false, 12, true, 2},  // the data ends inside the number
        {Bytes("\xFF\x00\x01\x80\x00", 5), true, 1.5, true, 5},
        {Bytes("\x1D", 1), true, 29, false, 1},  // an operator in charstrings
        {Bytes("\x0C\x1E", 2), false, 12 * 256 + 30, false, 2},
    };
    const Parsed p = parse(simpleFont().build());
    ASSERT_TRUE(p);
    for (const Case& c : cases) {
        // Operands are read from the parser's own data: append the case to a font.
        const Bytes font = simpleFont().build() + c.in;
        const Parsed q = parse(font);
        ASSERT_TRUE(q);
        bool ok = true;
        q->clearOperands();
        const int64_t start = int64_t(font.size() - c.in.size());
        EXPECT_EQ(q->readOperand(start, c.charstring, &ok) - start, c.length) << c.value;
        ASSERT_EQ(q->operandCount(), 1);
        EXPECT_DOUBLE_EQ(q->operand(0).value, c.value);
        EXPECT_EQ(q->operand(0).isNumber, c.isNumber);
    }
}

TEST(CffParser, FailuresAndMendedFaults) {
    struct Case {
        const char* what;
        std::function<void(CffBuilder&)> change;
        bool parses;
    } cases[] = {
        {"CharStrings count 0", [](CffBuilder& b) { b.parts[0].second = u16(0); }, false},
        {"unknown charset format", [](CffBuilder& b) { b.parts[1].second = Bytes(1, 7); }, false},
        {"charset past the data",
         [](CffBuilder& b) {
             b.parts = {b.parts[0], {"charset", Bytes(1, 0) + u16(1)}};
         },
         false},
        {"unknown encoding format leaves slots empty",
         [](CffBuilder& b) { b.parts[2].second = Bytes("\x05\x00\x00\x00", 4); }, true},
    };
    for (const Case& c : cases) {
        CffBuilder b = simpleFont();
        c.change(b);
        EXPECT_EQ(bool(parse(b.build())), c.parses) << c.what;
    }
    CffBuilder b = simpleFont();
    b.parts[2].second = Bytes("\x05\x00\x00\x00", 4);
    const Parsed p = parse(b.build());
    ASSERT_TRUE(p && p->encoding());
    for (int c = 0; c < 256; ++c) EXPECT_EQ(p->encoding()[c], nullptr);
    // A Name INDEX whose offset size is 5.
    Bytes bad = simpleFont().build();
    bad[4 + 2] = 5;
    EXPECT_FALSE(parse(bad));
    EXPECT_EQ(identify(bad), FontFileKind::Unknown);
}

TEST(CffParser, TopDictOperatorsWithTooFewOperandsKeepDefaults) {
    CffBuilder b = simpleFont();
    const auto base = b.top;
    b.top = [base](std::map<std::string, int32_t>& at) {
        return int29(1) + int29(2) + op12(7) + int29(9) + op(5) + op(13) + base(at);
    };
    const Parsed p = parse(b.build());
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->top().hasFontMatrix);
    EXPECT_DOUBLE_EQ(p->top().fontMatrix[0], 0.001);
    EXPECT_DOUBLE_EQ(p->top().fontBBox[0], 0);
    EXPECT_EQ(p->top().uniqueId, 0);
    EXPECT_FALSE(p->topDictWellFormed());
    // A Private entry with one operand cannot be located: the parse fails.
    b.top = [base](std::map<std::string, int32_t>& at) { return base(at) + int29(1) + op(18); };
    EXPECT_FALSE(parse(b.build()));
}

TEST(CffParser, CharsetsStopAtTheGlyphCount) {
    // Format 1 range covering 200 glyphs in a font of 4; predefined ExpertSubset (87 entries)
    // in a font of 100 glyphs.
    CffBuilder b = simpleFont();
    b.parts[1].second = Bytes(1, 1) + u16(5) + Bytes(1, char(199));
    Parsed p = parse(b.build());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->charsetEntry(3), 7u);
    EXPECT_EQ(p->charsetEntry(4), 0u);
    b = simpleFont();
    b.parts[0].second = index(glyphs(100));
    b.top = [](std::map<std::string, int32_t>& at) {
        return int29(2) + op(15) + int29(at["cs"]) + op(17) + int29(0) + int29(0) + op(18);
    };
    p = parse(b.build());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->charsetEntry(86), uint32_t(kCffStandardCharsets[2].sids[86]));
    EXPECT_EQ(p->charsetEntry(87), 0u);
    EXPECT_EQ(p->encoding(), kCffStandardEncodings[0]);
}

// A CID-keyed font of six glyphs with the given font DICTs and FDSelect.
CffBuilder cidFont(const std::vector<Bytes>& fontDicts, const Bytes& fdSelect) {
    CffBuilder b;
    b.strings = {"Adobe", "Identity"};
    b.parts = {{"cs", index(glyphs(6))},
               {"charset", Bytes(1, 2) + u16(10) + u16(4)},
               {"fdselect", fdSelect},
               {"fdarray", index(fontDicts)},
               {"priv", int29(5) + int29(10) + op(6)}};
    b.top = [](std::map<std::string, int32_t>& at) {
        return int29(391) + int29(392) + int29(0) + op12(30) + int29(at["charset"]) + op(15) +
               int29(at["cs"]) + op(17) + int29(at["fdselect"]) + op12(37) + int29(at["fdarray"]) +
               op12(36);
    };
    return b;
}

TEST(CffParser, CidKeyedFontsSelectFontDicts) {
    // Format 3: glyphs 0-1 use FD 1, glyphs 2-5 name FD 7, which does not exist.
    const Bytes fdSelect =
        Bytes(1, 3) + u16(2) + u16(0) + Bytes(1, 1) + u16(2) + Bytes(1, 7) + u16(6);
    CffBuilder c = cidFont({}, fdSelect);
    // Two font DICTs pointing at the private DICT (found after a first layout), the second
    // with a FontMatrix.
    Bytes font;
    for (int pass = 0; pass < 2; ++pass) {
        const Bytes built = c.build();
        const int32_t priv = int32_t(built.size() - c.parts[4].second.size());
        const Bytes privRef = int29(int32_t(c.parts[4].second.size())) + int29(priv) + op(18);
        c.parts[3].second = index({privRef, int29(2) + int29(0) + int29(0) + int29(2) + int29(0) +
                                                int29(0) + op12(7) + privRef});
        font = c.build();
    }
    EXPECT_EQ(identify(font), FontFileKind::CffCid);
    const Parsed p = parse(font);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isCidKeyed());
    EXPECT_EQ(p->stringForSid(p->top().registry), "Adobe");
    EXPECT_EQ(p->stringForSid(p->top().ordering), "Identity");
    EXPECT_EQ(p->encoding(), nullptr);
    EXPECT_EQ(p->charsetEntry(1), 10u);
    EXPECT_EQ(p->charsetEntry(5), 14u);
    ASSERT_EQ(p->privateDictCount(), 2);
    EXPECT_EQ(p->privateDict(0).nBlueValues, 2);
    EXPECT_EQ(p->privateDict(1).nBlueValues, 2);
    EXPECT_FALSE(p->privateDict(0).hasFontMatrix);
    EXPECT_TRUE(p->privateDict(1).hasFontMatrix);
    EXPECT_EQ(p->fdIndex(0), 1u);
    EXPECT_EQ(p->fdIndex(1), 1u);
    EXPECT_EQ(p->fdIndex(2), 0u);  // beyond the FDArray: the first font DICT
    EXPECT_EQ(p->fdIndex(5), 0u);
    // The same font with the version operator first is name-keyed to identification.
    EXPECT_EQ(identify(simpleFont().build()), FontFileKind::Cff8Bit);
}

// A program is CID-keyed when its Top DICT holds ROS, FDArray or FDSelect anywhere; its Top
// DICT is well formed when it holds no reserved operator, gives each Top DICT operator its
// number of operands and, in a CID-keyed program, begins with ROS. Each program still parses.
TEST(CffParser, TopDictShapeDecidesCidKeyedAndWellFormed) {
    using Top = std::function<Bytes(std::map<std::string, int32_t>&)>;
    const Top simple = simpleFont().top;
    const Top cid = cidFont({}, Bytes(7, 0)).top;
    auto before = [](const Top& t, const Bytes& extra) {
        return Top([t, extra](std::map<std::string, int32_t>& at) { return extra + t(at); });
    };
    // The CID-keyed Top DICT without its leading ROS (int29 operands: 3 x 5 bytes + 2).
    auto rest = [cid](std::map<std::string, int32_t>& at) { return cid(at).substr(17); };
    const Bytes ros = int29(391) + int29(392) + int29(0) + op12(30);
    struct Case {
        const char* what;
        bool cidBody;  // the parts of cidFont, else those of simpleFont
        Top top;
        bool cidKeyed, wellFormed;
    } cases[] = {
        {"name-keyed", false, simple, false, true},
        {"XUID of three numbers", false, before(simple, int29(1) + int29(2) + int29(3) + op(14)),
         false, true},
        {"a Private DICT operator is not checked", false,
         before(simple, int29(1) + int29(2) + op(6)), false, true},
        {"reserved byte 27", false, before(simple, int29(1) + op(27)), false, false},
        {"reserved escape 12 40", false, before(simple, int29(1) + op12(40)), false, false},
        {"Notice with two operands", false, before(simple, int29(1) + int29(2) + op(1)), false,
         false},
        {"FontBBox with three operands", false,
         before(simple, int29(0) + int29(0) + int29(9) + op(5)), false, false},
        {"FDSelect in a name-keyed font", false, before(simple, int29(0) + op12(37)), true, false},
        {"CID-keyed", true, cid, true, true},
        {"ROS after the version", true,
         [ros, rest](std::map<std::string, int32_t>& at) {
             return int29(0) + op(0) + ros + rest(at);
         },
         true, false},
        {"ROS gone, FDArray kept", true, rest, true, false},
        {"Registry damaged into byte 27", true,
         [rest](std::map<std::string, int32_t>& at) {
             return Bytes("\x69\x1b", 2) + int29(392) + int29(0) + op12(30) + rest(at);
         },
         true, false},
    };
    for (const Case& c : cases) {
        CffBuilder b = c.cidBody ? cidFont({}, Bytes(7, 0)) : simpleFont();
        b.top = c.top;
        const Parsed p = parse(b.build());
        ASSERT_TRUE(p) << c.what;
        EXPECT_EQ(p->isCidKeyed(), c.cidKeyed) << c.what;
        EXPECT_EQ(p->topDictWellFormed(), c.wellFormed) << c.what;
    }
}

TEST(CffParser, ManyFontDictsCostBoundedWork) {
    // 65,535 font DICTs: all point at one private DICT that spans the whole program, or each
    // at a different one that starts one byte further.
    for (bool distinct : {false, true}) {
        CffBuilder c = cidFont({}, Bytes(1, 0) + Bytes(6, 0));
        Bytes font;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Bytes> dicts;
            const int32_t total = int32_t(font.size());
            for (int i = 0; i < 65535; ++i) {
                const int32_t offset = distinct ? 1 + i % 1000 : 1;
                dicts.push_back(int29(std::max(1, total - offset)) + int29(offset) + op(18));
            }
            c.parts[3].second = index(dicts);
            font = c.build();
        }
        const Parsed p = parse(font);
        ASSERT_TRUE(p) << distinct;
        EXPECT_EQ(p->privateDictCount(), 65535);
    }
}

}  // namespace
