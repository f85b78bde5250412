// The font-program readers over Debian's font files, against fontTools: names, registry and
// ordering, charsets, FD selection and encodings of CFF programs (OpenType, collections and
// bare CFF tables), and names, encodings and matrices of Type 1 programs (PFA and PFB); then
// every file truncated and mutated.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "reader/DocTestSupport.h"
#include "reader/SfntTables.h"
#include "reader/graphics/CffParser.h"
#include "reader/graphics/CffTables.h"
#include "reader/graphics/FontFileIdentify.h"
#include "reader/graphics/Type1Parser.h"

namespace {

namespace fs = std::filesystem;
using doctest::readFile;
using doctest::run;
using doctest::shellQuote;

const char* kUrwType1 = "/usr/share/fonts/type1/urw-base35";
const char* kUrwOpenType = "/usr/share/fonts/opentype/urw-base35";
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu";
const char* kNotoCjk = "/usr/share/fonts/opentype/noto";

// Returns an empty list when the directory is missing, since the error_code overload of
// directory_iterator reports the failure instead of throwing; the test then sees no files of that
// kind rather than an exception.
std::vector<std::string> filesIn(const char* dir, const char* extension) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == extension) out.push_back(e.path().string());
    }
    // Directory order is unspecified, so sorting makes the result stable; sampled() and the
    // fixture picks choose by position, and the oracle's blocks must line up with the same request
    // order on every run.
    std::sort(out.begin(), out.end());
    return out;
}

// One block per input line "kind path [font index]": the oracle's view of the font as lines,
// ended by "end".
const char* kOracle = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.cffLib import CFFFontSet
from fontTools.t1Lib import T1Font
from fontTools.encodings.StandardEncoding import StandardEncoding
def cff_lines(cff):
    name = cff.fontNames[0]
    top = cff[name]
    print("name", name)
    glyphs = top.charset
    print("glyphs", len(glyphs))
    for g, n in enumerate(glyphs):
        print("charset", g, n)
    if hasattr(top, "ROS"):
        print("ros", *top.ROS)
        for g, fd in enumerate(top.FDSelect.gidArray):
            print("fd", g, fd)
    else:
        enc = top.Encoding
        if enc == "StandardEncoding":
            enc = StandardEncoding
        if enc == "ExpertEncoding":
            print("enc expert")
        else:
            for c, n in enumerate(enc):
                if n != ".notdef":
                    print("enc", c, n)
for line in sys.stdin:
    kind, path, index = line.split()
    if kind == "sfnt":
        t = TTFont(path, fontNumber=int(index), lazy=True)
        cff_lines(t["CFF "].cff)
    elif kind == "cff":
        cff = CFFFontSet()
        cff.decompile(open(path, "rb"), None)
        cff_lines(cff)
    else:
        f = T1Font(path)
        f.parse()
        print("name", f.font["FontName"])
        for c, n in enumerate(f.font["Encoding"]):
            if n != ".notdef":
                print("enc", c, n)
        print("matrix", " ".join("%.6g" % v for v in f.font["FontMatrix"]))
    print("end", flush=True)
)PY";

// Writes the parser's view in exactly the line format of the Python cff_lines, so the two texts
// can be compared line by line.
std::string cffLines(const CffParser& p) {
    std::ostringstream s;
    s << "name " << (p.name() ? p.name() : "") << "\nglyphs " << p.glyphCount() << "\n";
    for (int32_t g = 0; g < p.glyphCount(); ++g) {
        const uint32_t id = p.charsetEntry(g);
        char cid[16];
        // For CID-keyed fonts the oracle names glyphs "cid" plus five digits, so CID 42 becomes
        // cid00042; glyph 0 keeps its SID-derived name, as the g > 0 test below selects.
        std::snprintf(cid, sizeof cid, "cid%05u", id);
        s << "charset " << g << " "
          << (p.isCidKeyed() && g > 0 ? std::string(cid) : p.stringForSid(int32_t(id))) << "\n";
    }
    if (p.isCidKeyed()) {
        const CffTopDict& t = p.top();
        s << "ros " << p.stringForSid(t.registry) << " " << p.stringForSid(t.ordering) << " "
          << t.supplement << "\n";
        for (int32_t g = 0; g < p.glyphCount(); ++g) s << "fd " << g << " " << p.fdIndex(g) << "\n";
    } else if (p.encoding() == kCffStandardEncodings[1]) {
        s << "enc expert\n";
    } else {
        // Null entries and .notdef are skipped on both sides, so only codes that map to a real
        // glyph name are listed.
        for (int c = 0; c < 256; ++c) {
            if (p.encoding()[c] != nullptr && std::string(p.encoding()[c]) != ".notdef")
                s << "enc " << c << " " << p.encoding()[c] << "\n";
        }
    }
    return s.str();
}

std::string type1Lines(Type1Parser& p) {
    std::ostringstream s;
    s << "name " << (p.name() ? p.name() : "") << "\n";
    const char* const* enc = p.encoding();
    // A parser with no encoding yields no "enc" lines at all, only the name and matrix lines.
    for (int c = 0; c < 256 && enc != nullptr; ++c) {
        if (enc[c] != nullptr && std::string(enc[c]) != ".notdef")
            s << "enc " << c << " " << enc[c] << "\n";
    }
    s << "matrix";
    for (int i = 0; i < 6; ++i) {
        char v[32];
        // %.6g matches the Python "%.6g", so a matrix value such as 0.001 prints as "0.001" on
        // both sides instead of differing in trailing digits.
        std::snprintf(v, sizeof v, " %.6g", p.fontMatrix()[i]);
        s << v;
    }
    return s.str() + "\n";
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The CFF table of one font of an sfnt file, or the whole data for a bare CFF program.
std::unique_ptr<CffParser> cffOf(const std::string& data, const std::string& kind, int index) {
    // A bare CFF program is parsed from the whole buffer; sfnt inputs go through the table
    // directory first.
    if (kind == "cff") return CffParser::create(bytes(data), int64_t(data.size()));
    SfntTables t;
    SfntTableRange r;
    // The index selects the font inside a collection. Without a readable directory or a "CFF "
    // table, nullptr is returned, our side stays empty and the comparison counts every oracle line
    // as differing.
    if (!t.read(bytes(data), data.size(), uint32_t(index)) || !t.find("CFF ", &r)) return nullptr;
    // The parser is limited to the table's own byte range, so offsets inside the CFF program are
    // relative to the table start.
    return CffParser::create(bytes(data) + r.offset, int64_t(r.length));
}

struct Request {
    std::string kind, path;
    int index = 0;
};

// Runs the oracle over all requests at once and compares its blocks with ours, line by line;
// returns the number of fonts that agree.
int compareWithOracle(const std::vector<Request>& requests, const doctest::TempDir& dir) {
    // One "kind path index" line per request; the Python side splits on whitespace into exactly
    // three fields, so a path with spaces would break the oracle.
    std::string list;
    for (const Request& r : requests)
        list += r.kind + " " + r.path + " " + std::to_string(r.index) + "\n";
    doctest::writeFile(dir.file("requests.txt"), list);
    // A single Python process handles every request, and its output is consumed block by block in
    // request order, so a block missing or added by the oracle shifts every following comparison.
    const doctest::CommandResult out = run("/usr/bin/python3 -c " + shellQuote(kOracle) + " < " +
                                           shellQuote(dir.file("requests.txt")));
    EXPECT_EQ(out.status, 0);
    std::istringstream oracle(out.out);
    int agreeing = 0;
    for (const Request& r : requests) {
        SCOPED_TRACE(r.path + " " + std::to_string(r.index));
        std::string expected, line;
        while (std::getline(oracle, line) && line != "end") expected += line + "\n";
        const std::string data = readFile(r.path);
        std::string ours;
        if (r.kind == "t1") {
            ours = type1Lines(*Type1Parser::create(bytes(data), int64_t(data.size())));
        } else if (std::unique_ptr<CffParser> p = cffOf(data, r.kind, r.index)) {
            ours = cffLines(*p);
            EXPECT_TRUE(p->topDictWellFormed());  // no intact font is taken for damaged
        }
        // Both texts are walked in step; once one runs out, each extra line of the other counts as
        // one difference, so a shorter block fails even when its common lines agree.
        std::istringstream a(ours), b(expected);
        std::string la, lb;
        int differing = 0, lines = 0;
        std::string first;
        while (true) {
            const bool moreA = bool(std::getline(a, la)), moreB = bool(std::getline(b, lb));
            if (!moreA && !moreB) break;
            ++lines;
            if (moreA != moreB || la != lb) {
                // Only the first difference is recorded, which keeps the failure message to one
                // pair of lines.
                if (differing++ == 0) first = "ours: " + la + " / fontTools: " + lb;
            }
        }
        EXPECT_EQ(differing, 0) << "of " << lines << " lines; first: " << first;
        // More than two lines means the block held more than the bare name and glyph count or name
        // and matrix, so two empty or trivial views cannot agree by accident.
        EXPECT_GT(lines, 2);
        if (differing == 0 && lines > 2) ++agreeing;
    }
    return agreeing;
}

// Every step-th file, plus those whose name holds one of the marks (fonts with an encoding
// of their own). QUIRE_FONT_ORACLE_FULL=1 in the environment selects every file (run by hand).
bool fullRun() {
    const char* v = std::getenv("QUIRE_FONT_ORACLE_FULL");
    return v != nullptr && std::string(v) == "1";
}

// With step 5 over 20 files this keeps indices 0, 5, 10 and 15, plus every Symbol or Dingbats
// file, which have encodings of their own; a full run keeps every file.
std::vector<std::string> sampled(const std::vector<std::string>& files, size_t step) {
    std::vector<std::string> out;
    for (size_t i = 0; i < files.size(); ++i) {
        const bool own = files[i].find("Symbol") != std::string::npos ||
                         files[i].find("Dingbats") != std::string::npos;
        if (i % step == 0 || own || fullRun()) out.push_back(files[i]);
    }
    return out;
}

bool haveFonts() {
    // A missing package is reported as a failure instead of skipping silently, so a machine
    // without the fonts cannot pass these tests.
    if (!fs::is_directory(kUrwType1) || !fs::is_directory(kNotoCjk) || !fs::is_directory(kDejaVu)) {
        ADD_FAILURE() << "Debian font packages missing (run scripts/setup)";
        return false;
    }
    return true;
}

// PFB copies of a few PFA files, made by fontTools.
std::vector<std::string> makePfbFixtures(const doctest::TempDir& dir, size_t count) {
    std::vector<std::string> out;
    const std::vector<std::string> pfa = filesIn(kUrwType1, ".t1");
    // Spreads the picks over the list: with 35 files and count 3 the step is 11, giving indices 0,
    // 11 and 22.
    for (size_t i = 0; i < pfa.size() && out.size() < count; i += pfa.size() / count) {
        const std::string dst = dir.file(fs::path(pfa[i]).stem().string() + ".pfb");
        // The conversion's exit status is not checked; a failed conversion shows up later when the
        // missing file is read or parsed.
        run("/usr/bin/python3 -c 'import sys; from fontTools.t1Lib import T1Font; "
            "T1Font(sys.argv[1]).saveAs(sys.argv[2], \"PFB\")' " +
            shellQuote(pfa[i]) + " " + shellQuote(dst));
        out.push_back(dst);
    }
    return out;
}

// The CFF table of font 0 of a collection, extracted by fontTools.
std::string extractCff(const std::string& ttc, const doctest::TempDir& dir, const char* name) {
    const std::string dst = dir.file(name);
    run("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; import sys; "
        "t=TTFont(sys.argv[1],fontNumber=0,lazy=True); "
        "open(sys.argv[2],'wb').write(t.reader['CFF '])\" " +
        shellQuote(ttc) + " " + shellQuote(dst));
    return dst;
}

TEST(FontProgramOracle, Type1NamesEncodingsAndMatricesMatchFontTools) {
    if (!haveFonts()) return;
    doctest::TempDir dir;
    std::vector<Request> requests;
    for (const std::string& f : sampled(filesIn(kUrwType1, ".t1"), 5))
        requests.push_back({"t1", f});
    for (const std::string& f : makePfbFixtures(dir, 3)) requests.push_back({"t1", f});
    const int agreeing = compareWithOracle(requests, dir);
    // Only a summary; individual disagreements already fail through the EXPECTs in
    // compareWithOracle.
    std::printf("Type 1: %d of %zu fonts agree with fontTools\n", agreeing, requests.size());
}

TEST(FontProgramOracle, CffNamesCharsetsAndEncodingsMatchFontTools) {
    if (!haveFonts()) return;
    doctest::TempDir dir;
    std::vector<Request> requests;
    for (const std::string& f : sampled(filesIn(kUrwOpenType, ".otf"), 5))
        requests.push_back({"sfnt", f});
    const std::vector<std::string> ttcs = filesIn(kNotoCjk, ".ttc");
    // A full run asks for every font of every collection; only the first 4096 bytes are parsed,
    // which is enough for fontCount.
    if (fullRun()) {
        for (const std::string& f : ttcs) {
            SfntTables t;
            const std::string head = readFile(f).substr(0, 4096);
            t.read(bytes(head), head.size());
            for (uint32_t i = 0; i < t.fontCount(); ++i) requests.push_back({"sfnt", f, int(i)});
        }
    }
    // Even a sampled run covers collections three ways: font 0 of the last file, font 3 of the
    // first, and the first file's bare CFF table.
    if (!ttcs.empty()) {
        requests.push_back({"sfnt", ttcs.back(), 0});
        requests.push_back({"sfnt", ttcs[0], 3});
        requests.push_back({"cff", extractCff(ttcs[0], dir, "cjk.cff")});
    }
    const int agreeing = compareWithOracle(requests, dir);
    std::printf("CFF: %d of %zu fonts agree with fontTools\n", agreeing, requests.size());
}

TEST(FontProgramOracle, IdentifiesDebianFontFiles) {
    if (!haveFonts()) return;
    doctest::TempDir dir;
    const std::vector<std::string> ttcs = filesIn(kNotoCjk, ".ttc");
    ASSERT_FALSE(ttcs.empty());
    std::vector<std::pair<std::string, FontFileKind>> cases;
    // Identification is checked on every file, not a sample, since it reads only the first bytes
    // of each.
    for (const std::string& f : filesIn(kUrwType1, ".t1"))
        cases.push_back({f, FontFileKind::Type1Pfa});
    for (const std::string& f : makePfbFixtures(dir, 2))
        cases.push_back({f, FontFileKind::Type1Pfb});
    for (const std::string& f : filesIn(kUrwOpenType, ".otf"))
        cases.push_back({f, FontFileKind::OpenTypeCff8Bit});
    for (const std::string& f : filesIn(kDejaVu, ".ttf"))
        cases.push_back({f, FontFileKind::TrueType});
    for (const std::string& f : ttcs) cases.push_back({f, FontFileKind::TrueTypeCollection});
    cases.push_back({extractCff(ttcs[0], dir, "cjk.cff"), FontFileKind::CffCid});
    for (const auto& [path, kind] : cases) {
        const std::string data = readFile(path);
        EXPECT_EQ(identifyFontFileBytes(bytes(data), int64_t(data.size())), kind) << path;
    }
    // A bare name-keyed CFF table, cut out of an OpenType file.
    const std::string otf = readFile(filesIn(kUrwOpenType, ".otf").at(0));
    SfntTables t;
    SfntTableRange r;
    ASSERT_TRUE(t.read(bytes(otf), otf.size()) && t.find("CFF ", &r));
    EXPECT_EQ(identifyFontFileBytes(bytes(otf) + r.offset, int64_t(r.length)),
              FontFileKind::Cff8Bit);
}

// Every reader over a buffer: identification, the CFF parser with all its queries, the
// Type 1 parser. Nothing may crash or read outside the buffer (checked by the sanitizers).
void exerciseAll(const std::string& data) {
    // The vector is sized to the data exactly, so a read one byte past the end lands outside the
    // allocation, where AddressSanitizer reports it.
    std::vector<uint8_t> copy(data.begin(), data.end());  // exact size, so ASan sees overruns
    const uint8_t* d = copy.data();
    const int64_t n = int64_t(copy.size());
    (void)identifyFontFileBytes(d, n);
    // cffLines calls every query the oracle test uses, so a damaged program that still parses is
    // probed for names, charset, FD selection and encoding.
    if (std::unique_ptr<CffParser> p = CffParser::create(d, n)) (void)cffLines(*p);
    std::unique_ptr<Type1Parser> t1 = Type1Parser::create(d, n);
    (void)type1Lines(*t1);
}

TEST(FontProgramOracle, TruncatedAndMutatedFilesAreHandled) {
    if (!haveFonts()) return;
    doctest::TempDir dir;
    std::vector<std::string> samples = {
        readFile(filesIn(kUrwType1, ".t1").at(0)), readFile(makePfbFixtures(dir, 1).at(0)),
        readFile(filesIn(kUrwOpenType, ".otf").at(0)), readFile(filesIn(kDejaVu, ".ttf").at(0))};
    {
        const std::string otf = samples[2];
        SfntTables t;
        SfntTableRange r;
        ASSERT_TRUE(t.read(bytes(otf), otf.size()) && t.find("CFF ", &r));
        samples.push_back(otf.substr(r.offset, r.length));
        samples.push_back(readFile(extractCff(filesIn(kNotoCjk, ".ttc").at(0), dir, "cjk.cff")));
    }
    if (fullRun()) {
        for (const char* folder : {kUrwType1, kUrwOpenType, kDejaVu}) {
            for (const char* ext : {".t1", ".otf", ".ttf"}) {
                for (const std::string& f : filesIn(folder, ext)) samples.push_back(readFile(f));
            }
        }
    }
    // A fixed seed makes each mutated buffer the same on every run, so a crash can be reproduced.
    std::mt19937 random(12345);
    int runs = 0;
    for (const std::string& s : samples) {
        // 4u << 20 is 4 MiB; larger samples get 12 cuts and 4 mutations to keep the run time down.
        const bool large = s.size() > (4u << 20);
        const size_t cuts = large ? 12 : 150;
        for (size_t i = 0; i <= cuts; ++i) {
            // Small samples are cut finely at first, 0, 7, ... 441 bytes for i below 64, where
            // headers and indexes sit, then in proportion: a 30000-byte file at i = 100 keeps
            // 20000 bytes, and i = cuts keeps all of it.
            const size_t length = i < 64 && !large ? i * 7 : s.size() * i / cuts;
            exerciseAll(s.substr(0, std::min(length, s.size())));
            ++runs;
        }
        const int mutations = large ? 4 : 150;
        for (int m = 0; m < mutations; ++m) {
            std::string copy = s;
            // Bytes of the first kilobytes hold the headers, indexes and dictionaries.
            const size_t span = std::min<size_t>(copy.size(), m % 2 ? 4096 : copy.size());
            // One to four bytes are replaced, as 1 + m % 4 cycles through 1..4.
            for (int k = 0; k < 1 + m % 4; ++k) copy[random() % span] = char(random());
            exerciseAll(copy);
            ++runs;
        }
    }
    EXPECT_GT(runs, 0);
}

}  // namespace
