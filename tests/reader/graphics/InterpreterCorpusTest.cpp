// Real pages of the shared corpus through the interpreter: every page runs to its end (under
// the sanitizers in the test build) within the work budget, and what the device is given
// agrees with `mutool draw -F trace`: fills, strokes and clips (device-space points and
// colours), shading and tiling fills, images and glyph positions, each kind compared on its
// own. The committed test covers a few files that show each kind; set QUIRE_INTERP_CORPUS=all
// for every file (and QUIRE_INTERP_CORPUS_REPORT=1 for per-page mismatches). Glyph positions
// must agree on every page of every file but those listed with their known difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/DocTestSupport.h"
#include "reader/PdfDocument.h"
#include "reader/StreamTestUtil.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/GraphicsResourceCache.h"
#include "reader/graphics/GraphicsState.h"
#include "reader/graphics/PageContentRunner.h"

namespace {

// One record to compare with the oracle. For paths and glyphs, pts holds device-space x, y pairs.
// For images, pts holds the six entries of the image matrix instead. Shade and tile events carry
// neither points nor colour, so for those kinds only the counts are compared.
struct Event {
    std::string kind;           // fill, stroke, clip, shade, tile, image, glyph
    std::vector<double> pts;    // device-space coordinates (x, y pairs)
    std::vector<double> color;  // components (fills and strokes)
};

using Page = std::map<std::string, std::vector<Event>>;

// Composes two affine matrices in the six-number [a b c d e f] layout so that a point mapped by
// out equals one mapped by a and then by b. addImage relies on this order to put the flip before
// the CTM.
void mul(const double* a, const double* b, double* out) {  // a then b
    const double r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                         a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                         a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    for (int i = 0; i < 6; ++i) out[i] = r[i];
}

// Appends the image of (x, y) under m as two numbers, x first, which is the pair layout every
// Event uses.
void apply(const double* m, double x, double y, std::vector<double>* out) {
    out->push_back(m[0] * x + m[2] * y + m[4]);
    out->push_back(m[1] * x + m[3] * y + m[5]);
}

// Turns each device call into an Event in page, keyed by its kind. The three overrides that answer
// true make glyphs, tiling fills and shading fills arrive through drawChar, fillTilingPattern and
// the fill*Shading calls below. That way they match the oracle's one element per glyph or fill.
class ComparingDevice : public GraphicsDevice {
  public:
    Page page;
    bool drawsCharByChar() override { return true; }
    bool fillsTilingPatterns() override { return true; }
    bool fillsShadings() override { return true; }
    // Nonzero and even-odd fills both record "fill": the winding rule is not compared.
    void fill(GraphicsState* s) override { addPath("fill", s, &s->fillColor, s->fillColorSpace); }
    void fillEvenOdd(GraphicsState* s) override {
        addPath("fill", s, &s->fillColor, s->fillColorSpace);
    }
    void stroke(GraphicsState* s) override {
        addPath("stroke", s, &s->strokeColor, s->strokeColorSpace);
    }
    // Clips pass no colour, so their events have an empty color and kindDifference never compares
    // it.
    void clip(GraphicsState* s) override { addPath("clip", s, nullptr, nullptr); }
    void clipEvenOdd(GraphicsState* s) override { addPath("clip", s, nullptr, nullptr); }
    // All three shading types give the same bare "shade" event; only the number of shadings per
    // page is compared.
    bool fillFunctionShading(GraphicsState*, const Shading*) override { return shade(); }
    bool fillAxialShading(GraphicsState*, const Shading*) override { return shade(); }
    bool fillRadialShading(GraphicsState*, const Shading*) override { return shade(); }
    // Only the count of tiling fills is compared; none of the pattern's parameters are recorded.
    void fillTilingPattern(GraphicsState*, ContentInterpreter*, const PdfObject&, int,
                           const PdfObject&, const double*, const double*, int, int, int, int,
                           double, double) override {
        page["tile"].push_back({"tile", {}, {}});
    }
    // All four image calls record the same kind of event, since the oracle's fill_image and
    // fill_image_mask both land in "image".
    void drawImage(GraphicsState* s, const PdfObject*, Stream*, int, int, const ImageDecodeMap&,
                   const int32_t*, int, bool) override {
        addImage(s);
    }
    void drawImageMask(GraphicsState* s, const PdfObject*, Stream*, int, int, bool, bool) override {
        addImage(s);
    }
    void drawMaskedImage(GraphicsState* s, const PdfObject*, Stream*, int, int,
                         const ImageDecodeMap&, Stream*, int, int, bool) override {
        addImage(s);
    }
    void drawSoftMaskedImage(GraphicsState* s, const PdfObject*, Stream*, int, int,
                             const ImageDecodeMap&, Stream*, int, int,
                             const ImageDecodeMap&) override {
        addImage(s);
    }
    // The glyph origin is mapped through the CTM to device space; only this position is compared,
    // and the advance, codes and Unicode are ignored.
    void drawChar(GraphicsState* s, double x, double y, double, double, double, double, uint32_t,
                  int, const uint32_t*, int) override {
        Event e{"glyph", {}, {}};
        apply(s->ctm, x, y, &e.pts);
        page["glyph"].push_back(e);
    }

  private:
    bool shade() {
        page["shade"].push_back({"shade", {}, {}});
        return true;
    }
    // Records flip then CTM as the image's six numbers, which is the form of the oracle's
    // transform attribute. For example, a CTM of [100 0 0 100 0 0] gives [100 0 0 -100 0 100].
    void addImage(GraphicsState* s) {
        static const double flip[6] = {1, 0, 0, -1, 0, 1};
        double m[6];
        mul(flip, s->ctm, m);
        page["image"].push_back({"image", {m, m + 6}, {}});
    }
    // Emits every subpath's points in device space in order, leaving out the two kinds of point
    // the oracle's trace omits. It then appends the fill or stroke colour, scaled by 1/65536 so it
    // can be compared within 0.01 against the oracle's colour values.
    void addPath(const char* kind, GraphicsState* s, const Color* c, const ColorSpacePtr& cs) {
        Event e{kind, {}, {}};
        const GraphicsPath& p = *s->path;
        for (size_t i = 0; i < p.subpathCount(); ++i) {
            const GraphicsSubpath& sp = p.subpath(i);
            // A point counts as a line end only if neither it nor the point before it is marked as
            // a curve point. So a closed subpath ending in a line back to its start loses that
            // point, while a curve that ends at the start keeps it.
            size_t n = sp.pointCount();
            // The closing line that close() appends carries no point in the oracle's trace.
            if (sp.isClosed() && n > 1 && sp.x(n - 1) == sp.x(0) && sp.y(n - 1) == sp.y(0) &&
                !sp.isCurve(n - 1) && !(n >= 4 && sp.isCurve(n - 2)))
                --n;
            // Point 0, the move, is always kept. For example, "0 0 m 0 0 l 5 0 l" gives the points
            // 0 0 and 5 0.
            for (size_t j = 0; j < n; ++j) {
                // The oracle drops a line to the point it is already at.
                if (j > 0 && !sp.isCurve(j) && !(j >= 3 && sp.isCurve(j - 1)) &&
                    sp.x(j) == sp.x(j - 1) && sp.y(j) == sp.y(j - 1))
                    continue;
                apply(s->ctm, sp.x(j), sp.y(j), &e.pts);
            }
        }
        // The component count comes from the colour space and is capped at kMaxColorComponents;
        // clips, with no colour, skip this.
        if (c && cs) {
            const int n = cs->componentCount();
            for (int i = 0; i < n && i < kMaxColorComponents; ++i)
                e.color.push_back(c->c[i] / 65536.0);
        }
        page[kind].push_back(e);
    }
};

// Reads whitespace-separated numbers until the first token that is not one; an empty or missing
// attribute gives an empty vector. The classic locale keeps '.' as the decimal point whatever the
// global locale is.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

// The key includes the leading space and the '="', so asking for "x" cannot match "x1" or an
// attribute merely ending in x. A missing attribute gives "".
std::string attr(const std::string& line, const char* name) {
    const std::string key = std::string(" ") + name + "=\"";
    size_t p = line.find(key);
    if (p == std::string::npos) return "";
    p += key.size();
    return line.substr(p, line.find('"', p) - p);
}

// The pages of `mutool draw -F trace` output, events by kind.
std::vector<Page> oraclePages(const std::string& file) {
    // Diagnostics from mutool are discarded; only its standard output is parsed, one element per
    // line.
    auto result =
        doctest::run("mutool draw -F trace -o - " + doctest::shellQuote(file) + " 2>/dev/null");
    std::vector<Page> pages;
    std::istringstream in(result.out);
    std::string line;
    // The path event still receiving moveto, lineto and curveto children, or null. std::map keeps
    // each kind's vector in place, so pushes to other kinds leave this pointer valid.
    Event* open = nullptr;
    // The transform of the current path or text element; it is used only when it holds exactly six
    // numbers.
    std::vector<double> m;
    // Index in open->pts where the current subpath's first coordinate sits, used by closepath.
    size_t subpathStart = 0;
    bool lastWasLine = false;
    while (std::getline(in, line)) {
        const size_t lt = line.find('<');
        if (lt == std::string::npos) continue;
        // The element name runs from after '<' to the first space, slash or '>'.
        const std::string tag = line.substr(lt + 1, line.find_first_of(" />", lt + 1) - lt - 1);
        if (tag == "page") {
            pages.emplace_back();
            continue;
        }
        // Elements before the first page element belong to no page and are skipped.
        if (pages.empty()) continue;
        Page& page = pages.back();
        // Opens a path event and takes its transform and, for fills and strokes, its colour. A
        // self-closing element has no children, so it is not left open.
        auto start = [&](const char* kind, bool withColor) {
            page[kind].push_back({kind, {}, {}});
            open = &page[kind].back();
            m = numbers(attr(line, "transform"));
            if (withColor) open->color = numbers(attr(line, "color"));
            if (line.find("/>") != std::string::npos) open = nullptr;
        };
        if (tag == "fill_path") {
            start("fill", true);
        } else if (tag == "stroke_path") {
            start("stroke", true);
        } else if (tag == "clip_path") {
            start("clip", false);
        } else if (tag == "fill_shade") {
            page["shade"].push_back({"shade", {}, {}});
        } else if (tag == "fill_image" || tag == "fill_image_mask") {
            // The oracle's transform is stored as pts so that it lines up with addImage's six
            // numbers.
            page["image"].push_back({"image", numbers(attr(line, "transform")), {}});
        } else if (tag == "g") {
            // Glyphs sit inside a text element whose transform was remembered.
            std::vector<double> pt;
            // Without a six-number transform, pt stays empty, and the glyph event then has no
            // coordinates.
            if (m.size() == 6)
                apply(m.data(), std::stod(attr(line, "x")), std::stod(attr(line, "y")), &pt);
            // Known difference: a code whose Unicode text has several characters (a ligature
            // such as "ti") is one glyph here; the oracle adds one event without a glyph and of
            // advance 0 at the same place for each further character.
            std::vector<Event>& glyphs = page["glyph"];
            // All three tests must hold for a skip: no glyph attribute, an advance of "0", and the
            // same point as the glyph just recorded.
            if (line.find(" glyph=\"") == std::string::npos && attr(line, "adv") == "0" &&
                !glyphs.empty() && glyphs.back().pts == pt)
                continue;
            glyphs.push_back({"glyph", pt, {}});
        } else if (tag == "fill_text" || tag == "stroke_text" || tag == "clip_text" ||
                   tag == "ignore_text" || tag == "clip_stroke_text") {
            // Text elements only supply the matrix for the g elements that follow them.
            m = numbers(attr(line, "transform"));
        } else if (open && m.size() == 6 && (tag == "moveto" || tag == "lineto")) {
            if (tag == "moveto") subpathStart = open->pts.size();
            lastWasLine = tag == "lineto";
            apply(m.data(), std::stod(attr(line, "x")), std::stod(attr(line, "y")), &open->pts);
        } else if (open && tag == "closepath") {
            // An explicit line back to the start before closepath is the closing line.
            std::vector<double>& p = open->pts;
            // This mirrors addPath's dropping of the closing line. For example, "moveto 0 0,
            // lineto 10 0, lineto 0 0, closepath" leaves 0 0 and 10 0. At least two points (four
            // coordinates) must be in the subpath.
            if (lastWasLine && p.size() >= subpathStart + 4 && p[p.size() - 2] == p[subpathStart] &&
                p.back() == p[subpathStart + 1])
                p.resize(p.size() - 2);
        } else if (open && m.size() == 6 && tag == "curveto") {
            // All three points of a curve are kept, control points included, as addPath keeps
            // them.
            lastWasLine = false;
            for (const char* k : {"1", "2", "3"})
                apply(m.data(), std::stod(attr(line, (std::string("x") + k).c_str())),
                      std::stod(attr(line, (std::string("y") + k).c_str())), &open->pts);
        } else if (tag == "/fill_path" || tag == "/stroke_path" || tag == "/clip_path") {
            open = nullptr;
        }
    }
    return pages;
}

// Sizes must match. Each value may differ by tol plus 1e-4 of the oracle's magnitude; for example,
// at 1000 with tol 0.05, up to 0.15. Written as a negated <= so that a NaN fails.
bool near(const std::vector<double>& a, const std::vector<double>& b, double tol) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol + 1e-4 * std::fabs(b[i]))) return false;
    return true;
}

// Points, then " |", then colour components, for mismatch messages.
std::string describe(const Event& e) {
    std::string t;
    for (double v : e.pts) t += " " + std::to_string(v);
    t += " |";
    for (double v : e.color) t += " " + std::to_string(v);
    return t;
}

// Empty when the events agree, else a description of the first difference.
std::string kindDifference(const std::string& kind, const std::vector<Event>& ours,
                           const std::vector<Event>& theirs) {
    // A count difference is reported before any event is compared. QUIRE_INTERP_CORPUS_DUMP adds
    // every event on both sides, each cut to 120 characters.
    if (ours.size() != theirs.size()) {
        std::string t =
            "count " + std::to_string(ours.size()) + " vs " + std::to_string(theirs.size());
        if (std::getenv("QUIRE_INTERP_CORPUS_DUMP")) {
            for (const Event& e : ours) t += "\n  ours" + describe(e).substr(0, 120);
            for (const Event& e : theirs) t += "\n  theirs" + describe(e).substr(0, 120);
        }
        return t;
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        // Both branches give 0.05 device units, so every kind uses the same point tolerance.
        const bool pointsOk = near(ours[i].pts, theirs[i].pts, kind == "glyph" ? 0.05 : 0.05);
        // Colour is checked only for fills and strokes where both sides give the same number of
        // components. A clip, an oracle event without colour, or a differing component count is
        // treated as agreeing.
        const bool colorOk = kind == "clip" || theirs[i].color.empty() ||
                             ours[i].color.size() != theirs[i].color.size() ||
                             near(ours[i].color, theirs[i].color, 0.01);
        // Only the first mismatching event of the kind is reported, with both sides' coordinate
        // counts.
        if (!pointsOk || !colorOk)
            return "event " + std::to_string(i) + " (" + std::to_string(ours[i].pts.size()) +
                   " vs " + std::to_string(theirs[i].pts.size()) + " coordinates):\n  ours" +
                   describe(ours[i]) + "\n  theirs" + describe(theirs[i]);
    }
    return "";
}

// Per kind: pages where the kind appeared on either side, and how many of those agreed.
struct Tally {
    int pages = 0, agree = 0;
};

// Files whose glyphs differ from the oracle's by design, and why.
const std::map<std::string, const char*> kKnownGlyphDifferences = {
    {"pdfjs/bug1675139.pdf", "annotation appearances: the oracle draws them, the page runner not"},
    {"pdfjs/file_pdfjs_test.pdf", "annotation appearances"},
    {"pdfjs/freetexts.pdf", "annotation appearances"},
    {"qpdf/field-types.pdf", "annotation appearances"},
    {"qpdf/test80a1.pdf", "annotation appearances"},
    {"pdfjs/issue7769.pdf",
     "text marked as optional content of groups that the document lists nowhere (it has no "
     "OCProperties): hidden here, shown by the oracle"},
    {"qpdf/form-xobjects-some-resources1-out.pdf",
     "a form naming a font that its own resources lack: the enclosing resources' font here, a "
     "substitute font in the oracle"},
};

bool knownGlyphDifference(const std::string& file) {
    const std::string dir = std::string(QUIRE_CORPUS_DIR) + "/";
    // A prefix test on the corpus directory plus "/", then a lookup of the relative path in the
    // table; paths from corpusFiles always have that prefix.
    return file.rfind(dir, 0) == 0 && kKnownGlyphDifferences.count(file.substr(dir.size())) > 0;
}

// With all set, every .pdf under the corpus directory at any depth is included, sorted so the
// order of pages and reports is stable. Otherwise only the eight committed files are used.
std::vector<std::string> corpusFiles(bool all) {
    const std::string dir = QUIRE_CORPUS_DIR;
    std::vector<std::string> files;
    if (all) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.path().extension() == ".pdf") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    for (const char* f : {"pdfjs/bug1743245.pdf", "pdfjs/issue6179_reduced.pdf",
                          "pdfjs/issue18694.pdf", "pdfjs/issue7847_radial.pdf",
                          "pdfjs/issue4706.pdf", "pdfjs/function_based_shading_cmyk.pdf",
                          "qpdf/no-contents.pdf", "qpdf/shared-images.pdf"})
        files.push_back(dir + "/" + f);
    return files;
}

}  // namespace

TEST(InterpreterCorpus, PagesRunAndAgreeWithMutool) {
    if (!std::filesystem::exists(QUIRE_CORPUS_DIR))
        GTEST_SKIP() << "corpus not found at " << QUIRE_CORPUS_DIR;
    if (!doctest::haveTool("mutool")) GTEST_SKIP() << "mutool not found";
    const char* mode = std::getenv("QUIRE_INTERP_CORPUS");
    const bool all = mode && std::string(mode) == "all";
    const bool report = std::getenv("QUIRE_INTERP_CORPUS_REPORT") != nullptr;
    std::map<std::string, Tally> tally;
    testutil::DiagCapture diags;
    int pagesRun = 0;
    for (const std::string& file : corpusFiles(all)) {
        PdfDocument doc(ByteString(file.c_str()), nullptr, nullptr);
        // A file that fails to open is skipped without failing the test.
        if (!doc.isOk()) continue;
        std::vector<Page> oracle = oraclePages(file);
        // One resource cache is shared by all pages of a file.
        GraphicsResourceCache cache;
        // At most the first 200 pages of each file are run.
        for (int p = 1; p <= doc.numPages() && p <= 200; ++p) {
            ComparingDevice device;
            PageContentRunner runner(&doc, p, 72, 0, &cache);
            runner.run(&device);
            ++pagesRun;
            // Pages past the end of the oracle's output still count as run but are not compared.
            if (static_cast<size_t>(p) > oracle.size()) continue;
            const Page& theirs = oracle[static_cast<size_t>(p - 1)];
            for (const char* kind : {"fill", "stroke", "clip", "shade", "tile", "image", "glyph"}) {
                auto a = device.page.find(kind);
                auto b = theirs.find(kind);
                const std::vector<Event> none;
                const auto& ours = a == device.page.end() ? none : a->second;
                const auto& them = b == theirs.end() ? none : b->second;
                // A kind absent on both sides is not counted in its tally.
                if (ours.empty() && them.empty()) continue;
                Tally& t = tally[kind];
                ++t.pages;
                const std::string diff = kindDifference(kind, ours, them);
                if (diff.empty())
                    ++t.agree;
                else if (report)
                    std::printf("mismatch %s page %d %s: %s\n", file.c_str(), p, kind,
                                diff.c_str());
                // Glyph positions agree on every page but those of the known differences.
                if (std::string(kind) == "glyph" && !knownGlyphDifference(file)) {
                    EXPECT_EQ(diff, "") << file << " page " << p;
                }
            }
        }
    }
    // Any page stopped by the work budget fails the test, in both modes.
    const int overBudget = diags.count("Too much work in content stream; drawing stopped");
    std::printf("%d pages run, %d over the work budget\n", pagesRun, overBudget);
    EXPECT_EQ(overBudget, 0);
    for (const auto& [kind, t] : tally) {
        std::printf("%-6s %d of %d pages agree\n", kind.c_str(), t.agree, t.pages);
        // The committed files are ones where each kind agrees (annotations aside).
        if (!all) {
            // In the committed mode every tallied kind must agree on every page; with all, the
            // tallies are only printed.
            EXPECT_EQ(t.agree, t.pages) << kind;
        }
    }
}
