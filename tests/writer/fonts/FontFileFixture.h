// Helpers of the font-file tests: fixture fonts from the oracles' packages, a resource file
// named through the environment, a page written in a looked-up font and its oracle checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "writer/WriterTestUtil.h"
#include "writer/content/PageFixture.h"
#include "writer/content/text.h"
#include "writer/fonts/font_table.h"
#include "writer/fonts/installed_fonts.h"

namespace font_files {

// Installed by scripts/setup (fonts-urw-base35 with ghostscript, fonts-dejavu-core).
inline const std::string kUrw = "/usr/share/fonts/type1/urw-base35/";
inline const std::string kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";
inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

inline void write_file(const std::string& path, const std::string& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A PFB file made from a Type 1 font whose section after eexec is binary (the URW .t1 files).
inline std::string t1_to_pfb(const std::string& t1) {
    const std::string file = read_file(t1);
    size_t eexec = file.find("currentfile eexec");
    size_t trailer = file.rfind("cleartomark");
    if (eexec == std::string::npos || trailer == std::string::npos) return {};
    eexec = file.find_first_of("\r\n", eexec) + 1;
    for (int zeros = 0; zeros < 512 && trailer > eexec;) {
        if (file[--trailer] == '0') ++zeros;
    }
    std::string out;
    auto segment = [&](int type, const std::string& data) {
        out += {static_cast<char>(128), static_cast<char>(type)};
        for (int i = 0; i < 4; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
        out += data;
    };
    segment(1, file.substr(0, eexec));
    segment(2, file.substr(eexec, trailer - eexec));
    segment(1, file.substr(trailer));
    return out + "\x80\x03";
}

inline const char* const kFixtureScript = R"PY(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools import subset

import os
out = os.path.dirname(os.path.abspath(__file__))
src = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
opts = subset.Options()
opts.legacy_cmap = True
opts.name_legacy = True
opts.notdef_outline = True
opts.layout_features = []
opts.hinting = True
f = TTFont(src)
s = subset.Subsetter(opts)
s.populate(unicodes=list(range(0x20, 0x100)) + [0x20AC, 0x2022, 0x2026])
s.subset(f)
ascii = {u: g for u, g in f.getBestCmap().items() if u < 0x80}
mac_table = CmapSubtable.newSubtable(6)
mac_table.platformID, mac_table.platEncID, mac_table.language = 1, 0, 0
mac_table.cmap = ascii
f['cmap'].tables.append(mac_table)
f.save(out + '/base.ttf')

def load():
    return TTFont(out + '/base.ttf')

def sub(fmt, plat, enc, mapping):
    t = CmapSubtable.newSubtable(fmt)
    t.platformID, t.platEncID, t.language = plat, enc, 0
    t.cmap = mapping
    return t

base = load()
uni = base.getBestCmap()
with open(out + '/facts.txt', 'w') as facts:
    head, os2, post = base['head'], base['OS/2'], base['post']
    facts.write('upem %d\n' % head.unitsPerEm)
    facts.write('bbox %d %d %d %d\n' % (head.xMin, head.yMin, head.xMax, head.yMax))
    facts.write('weight %d\n' % os2.usWeightClass)
    facts.write('typo %d %d\n' % (os2.sTypoAscender, os2.sTypoDescender))
    facts.write('os2version %d\n' % os2.version)
    facts.write('underline %d %d\n' % (post.underlinePosition, post.underlineThickness))
    facts.write('italic %f\n' % post.italicAngle)
    facts.write('fullname %s\n' % base['name'].getDebugName(4))
    facts.write('psname %s\n' % base['name'].getDebugName(6))
    for u in sorted(uni):
        facts.write('adv %d %d\n' % (u, base['hmtx'][uni[u]][0]))

sym = load()
sym['cmap'].tables = [sub(4, 3, 0, {0xF000 + u: g for u, g in uni.items() if u < 0x100})]
sym['OS/2'].usFirstCharIndex = 0xF020
sym.save(out + '/symbol.ttf')

mac = load()
mac['cmap'].tables = [sub(6, 1, 0, {u: g for u, g in uni.items() if u < 0x80})]
mac.save(out + '/maconly.ttf')

restricted = load()
restricted['OS/2'].fsType = 2
restricted.save(out + '/restricted.ttf')

v4 = load()
t = v4['OS/2']
t.version, t.sxHeight, t.sCapHeight = 4, 1120, 1493
t.usDefaultChar, t.usBreakChar, t.usMaxContext = 0, 32, 1
t.ulCodePageRange1, t.ulCodePageRange2 = 1, 0
v4.save(out + '/os2v4.ttf')

cjk = load()
cjk['OS/2'].ulCodePageRange1 = 1 << 18
cjk['name'].setName('Quire Cjk Test', 4, 3, 1, 0x409)
cjk['name'].setName('Quire Cjk Test', 1, 3, 1, 0x409)
cjk['name'].setName('QuireCjkTest', 6, 3, 1, 0x409)
cjk['name'].names = [n for n in cjk['name'].names if n.platformID == 3]
cjk.save(out + '/cjk.ttf')
)PY";

// Names the resource file through the environment variable " " for the documents made while
// it lives.
class ResourceFile {
  public:
    ResourceFile(const std::string& path, const std::string& text) {
        write_file(path, text);
        setenv(" ", path.c_str(), 1);
    }
    ~ResourceFile() { unsetenv(" "); }
};

// Lets font lookups find no installed font while it lives (only the resource file's fonts),
// and gives them back the system's afterwards, however the test ends.
class NoInstalledFonts {
  public:
    NoInstalledFonts() {
        pw_set_installed_font_source([] { return std::vector<platform::InstalledFont>(); });
    }
    ~NoInstalledFonts() { pw_set_installed_font_source(nullptr); }
    NoInstalledFonts(const NoInstalledFonts&) = delete;
    NoInstalledFonts& operator=(const NoInstalledFonts&) = delete;
};

// Runs a python script with fontTools; fails the test when it does not succeed.
inline void run_python(const std::string& dir, const std::string& script) {
    const writer_test::RunResult result = writer_test::runPython(dir + "/script.py", script);
    ASSERT_EQ(result.status, 0) << result.out << result.err;
}

// TrueType fixtures made once per test run with fontTools from DejaVu Sans (Latin-1 subset):
// base.ttf, symbol.ttf (only a Windows symbol cmap), maconly.ttf (only a Macintosh cmap),
// restricted.ttf (fsType 2), os2v4.ttf (OS/2 version 4 with cap and x heights), cjk.ttf (only
// the GB 2312 code page), and facts.txt with the numbers the font states. The folder is
// removed when the test program ends.
inline const std::string& truetype_fixtures() {
    static const TempFolder dir;
    static const bool made = [] {
        run_python(dir.path(), kFixtureScript);
        return true;
    }();
    (void)made;
    return dir.path();
}

// "key value..." lines of facts.txt.
inline std::multimap<std::string, std::string> truetype_facts() {
    std::multimap<std::string, std::string> facts;
    std::istringstream in(read_file(truetype_fixtures() + "/facts.txt"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            facts.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return facts;
}

struct PageResult {
    int font = -1;
    std::vector<int> errors;
    std::string pdf;
};

// Writes a one-page document (compressed unless compress is false) whose text is shown in
// the font that lookup returns.
inline PageResult font_page(const std::string& pdf, const std::function<int(PwDocument*)>& lookup,
                            const std::string& text = "Hello", bool compress = true) {
    PageResult result;
    result.pdf = pdf;
    PageFixture f(false, pdf.c_str());
    f.doc->compression = compress ? 6 : 0;
    result.font = lookup(f.doc);
    pw_begin_page(f.doc, 300, 100);
    if (result.font >= 0 && !text.empty()) {
        pw_set_font(f.doc, result.font, 20);
        pw_show_text_at_n(f.doc, text.data(), static_cast<int>(text.size()), 20, 40);
    }
    pw_end_page(f.doc);
    pw_close_document(f.doc);
    result.errors = f.errors;
    return result;
}

// qpdf --check without warnings and mutool draw without messages.
inline void expect_valid(const std::string& pdf) {
    const std::string check = run_command("qpdf --check '" + pdf + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    const std::string draw = run_command("mutool draw -q -o /dev/null '" + pdf + "'");
    EXPECT_TRUE(draw.empty()) << pdf << ": " << draw;
}

// The page's text as mutool extracts it.
inline std::string page_text(const std::string& pdf) {
    return run_command("mutool draw -q -F txt -o - '" + pdf + "'", nullptr, true);
}

// The object of the font named by the page's resources, as qpdf shows it.
inline std::string show_object(const std::string& pdf, int number) {
    return run_command("qpdf --show-object=" + std::to_string(number) + " '" + pdf + "'", nullptr,
                       true);
}

}  // namespace font_files
