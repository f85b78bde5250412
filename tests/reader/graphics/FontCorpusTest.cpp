// The fonts of real pages against mutool's trace: the strings shown on each page (Tj, TJ, '
// and ", through forms) are pulled from the content streams with the reader's lexer and walked
// with nextChar; mutool trace gives each glyph's Unicode and position. Per string the Unicode
// text and the successive positions (advances, spacing, TJ adjustments and vertical origins)
// must agree. The committed run covers the corpus files that show text; set
// QUIRE_FONT_HARNESS_ALL=1 to run every corpus file and print the counts per font kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "reader/ByteString.h"
#include "reader/DocTestSupport.h"
#include "reader/Lexer.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "reader/graphics/CidFont.h"
#include "reader/graphics/FontCache.h"
#include "reader/graphics/FontResourceTable.h"
#include "reader/graphics/SimpleFont.h"

namespace {

// ---- our side: shown strings and their glyphs ----

struct Glyph {
    // All Unicode values of the glyph; sameUnicode treats an empty list or a lone 0 as no mapping.
    std::vector<uint32_t> unicode;
    double px, py;  // pen position before the glyph minus its origin, in trm units
};

struct Shown {
    // Label from fontKind, used as the key of the per-kind counts.
    std::string kind;
    std::vector<Glyph> glyphs;
    // False for CID fonts that have no ToUnicode and are not in Adobe-Identity; such strings only
    // move the comparison cursor on.
    bool comparable = true;
    bool cidAsUnicode = false;  // Unicode is the CID (Identity collection, no ToUnicode)
};

// Copied on q and restored on Q. It is passed by value into forms, so their changes stay inside
// them.
struct TextState {
    PdfFont* font = nullptr;
    double size = 0, charSpace = 0, wordSpace = 0;
};

struct Operand {
    // Other covers any operand the comparison does not read, including commands met inside an
    // array.
    enum Kind { Num, Str, Name, Arr, Other } kind = Other;
    double num = 0;
    std::string text;
    std::vector<Operand> items;
};

// Builds the label from the program type's name. Simple non-Type3 fonts without an embedded
// program get a suffix telling whether a standard substitute exists. CID fonts get ToUnicode or
// else the collection name, plus vertical for writing mode 1.
std::string fontKind(const PdfFont& f) {
    // Indexed by the integer value of FontProgramType, so this order must follow that enum.
    static const char* names[] = {"unknown",   "Type1",        "Type1C",      "Type1C-OT",
                                  "Type3",     "TrueType",     "TrueType-OT", "CIDType0",
                                  "CIDType0C", "CIDType0C-OT", "CIDType2",    "CIDType2-OT"};
    std::string k = names[int(f.programType())];
    if (!f.isCid()) {
        if (f.embeddedProgramRef().num < 0 && f.programType() != FontProgramType::Type3)
            k += static_cast<const SimpleFont&>(f).base14Substitute() ? " (standard, not embedded)"
                                                                      : " (not embedded)";
        return k;
    }
    const CidFont& c = static_cast<const CidFont&>(f);
    k += c.unicodeByCharCode() ? " ToUnicode" : " " + std::string(c.collection().view());
    if (c.writingMode() == 1) k += " vertical";
    return k;
}

class PageWalker {
  public:
    PageWalker(XrefTable* xref, FontCache* cache) : xref_(xref), cache_(cache) {}
    std::vector<Shown> shown;

    // Lexes the content stream, or array of streams, gathering operands until a command, which
    // consumes and clears them. Nested forms run through form with depth + 1, and nothing runs
    // past depth 8.
    void run(const PdfObject& contents, const PdfObject& resources, TextState state, int depth) {
        if (depth > 8) return;
        ScopedObject res;
        resources.resolve(xref_, res.get());
        PdfDict* resDict = res->isDict() ? res->getDict() : nullptr;
        ScopedObject fontsObj;
        std::unique_ptr<FontResourceTable> fonts;
        // Without a Font dictionary, fonts stays empty and every Tf sets a null font, so show
        // records nothing.
        if (resDict && resDict->find("Font", fontsObj.get())->isDict())
            fonts =
                std::make_unique<FontResourceTable>(xref_, nullptr, fontsObj->getDict(), cache_);
        ScopedObject c;
        contents.resolve(xref_, c.get());
        if (!c->isStream() && !c->isArray()) return;
        Lexer lexer(xref_, c.get());
        std::vector<Operand> ops;
        std::vector<TextState> stack;
        ScopedObject tok;
        // The token count bounds the loop for streams that never reach EOF.
        for (int n = 0; n < 2000000; ++n) {
            tok.reset();
            lexer.nextToken(tok.get());
            if (tok->isEof()) break;
            if (tok->isError()) continue;
            if (!tok->isCmd()) {
                push(ops, operand(*tok.get()));
                continue;
            }
            std::string cmd = tok->getCmd();
            // Arrays nest on arrays_. Operands go to the innermost open array through push, and a
            // closing bracket turns that array into one operand.
            if (cmd == "[") {
                arrays_.emplace_back();
                continue;
            }
            if (cmd == "]" && !arrays_.empty()) {
                Operand a;
                a.kind = Operand::Arr;
                a.items = std::move(arrays_.back());
                arrays_.pop_back();
                push(ops, std::move(a));
                continue;
            }
            // A command inside an open array is kept as a placeholder Other item and does not run.
            if (!arrays_.empty()) {
                arrays_.back().push_back(Operand());
                continue;
            }
            if (cmd == "BI") {
                skipInlineImage(lexer);
            } else if (cmd == "q") {
                stack.push_back(state);
            } else if (cmd == "Q" && !stack.empty()) {
                state = stack.back();
                stack.pop_back();
            } else if (cmd == "Tf" && ops.size() >= 2 &&
                       ops[ops.size() - 2].kind == Operand::Name) {
                state.font = fonts ? fonts->lookup(ops[ops.size() - 2].text.c_str()) : nullptr;
                state.size = ops.back().num;
            } else if (cmd == "Tc" && !ops.empty()) {
                state.charSpace = ops.back().num;
            } else if (cmd == "Tw" && !ops.empty()) {
                state.wordSpace = ops.back().num;
            } else if ((cmd == "Tj" || cmd == "'") && !ops.empty()) {
                // ' also moves to the next line, but positions are compared relative to the
                // string's own start, so it is handled like Tj.
                show(state, {ops.back()});
            } else if (cmd == "\"" && ops.size() >= 3) {
                // For " the operands are word spacing, character spacing, then the string: 2 1 (x)
                // " sets Tw to 2 and Tc to 1 before showing.
                state.wordSpace = ops[ops.size() - 3].num;
                state.charSpace = ops[ops.size() - 2].num;
                show(state, {ops.back()});
            } else if (cmd == "TJ" && !ops.empty() && ops.back().kind == Operand::Arr) {
                show(state, ops.back().items);
            } else if (cmd == "Do" && !ops.empty() && ops.back().kind == Operand::Name && resDict) {
                form(resDict, ops.back().text, resources, state, depth);
            }
            // Operands never outlive the command after them, also for commands not handled here.
            ops.clear();
        }
    }

  private:
    static Operand operand(const PdfObject& o) {
        Operand r;
        if (o.isNum()) {
            r.kind = Operand::Num;
            r.num = o.getNum();
        } else if (o.isString()) {
            r.kind = Operand::Str;
            r.text.assign(o.getString()->data(), size_t(o.getString()->length()));
        } else if (o.isName()) {
            r.kind = Operand::Name;
            r.text = o.getName();
        }
        return r;
    }
    void push(std::vector<Operand>& ops, Operand o) {
        if (arrays_.empty())
            ops.push_back(std::move(o));
        else
            arrays_.back().push_back(std::move(o));
    }
    // Skips the image dictionary tokens up to ID, then raw bytes until EI followed by whitespace;
    // a and b hold the two bytes read before c.
    void skipInlineImage(Lexer& lexer) {
        ScopedObject t;
        for (int n = 0; n < 100000; ++n) {
            t.reset();
            if (lexer.nextToken(t.get())->isEof() || t->isCmd("ID")) break;
        }
        int a = 0, b = 0, c;
        while ((c = lexer.readChar()) >= 0) {
            if (a == 'E' && b == 'I' && Lexer::isWhitespace(c)) break;
            a = b;
            b = c;
        }
    }
    // Runs a Form XObject named by Do with the caller's state. The entry must be an indirect
    // reference, since findRaw does not resolve it, and the stream's Subtype must be Form. A form
    // without Resources uses the caller's.
    void form(PdfDict* resDict, const std::string& name, const PdfObject& resources,
              const TextState& state, int depth) {
        ScopedObject xobjects, xo;
        if (!resDict->find("XObject", xobjects.get())->isDict() ||
            !xobjects->getDict()->findRaw(name.c_str(), xo.get())->isRef())
            return;
        ScopedObject stream;
        xo->resolve(xref_, stream.get());
        PdfDict* d = stream->streamDict();
        ScopedObject sub, formRes;
        if (!d || !d->find("Subtype", sub.get())->isName("Form")) return;
        d->find("Resources", formRes.get());
        run(*xo.get(), formRes->isDict() ? *formRes.get() : resources, state, depth + 1);
    }
    // Pen positions in trm units (text space divided by the font size): advances, spacing and
    // TJ adjustments along the writing direction, less each glyph's origin.
    void show(const TextState& st, const std::vector<Operand>& items) {
        // A missing font gives nothing to walk, and a zero size would divide the spacing by zero
        // below.
        if (!st.font || st.size == 0) return;
        Shown s;
        s.kind = fontKind(*st.font);
        bool vertical = st.font->writingMode() == 1;
        // pen starts at 0 for each show operator, so glyph positions are meaningful only within
        // one string.
        double pen = 0;
        for (const Operand& item : items) {
            if (item.kind == Operand::Num) {
                // A TJ number of 250 moves the pen back by 0.25 trm units in either writing mode.
                pen -= item.num / 1000 * (vertical ? -1 : 1) * (vertical ? -1 : 1);
                continue;
            }
            if (item.kind != Operand::Str) continue;
            const std::string& b = item.text;
            for (size_t i = 0; i < b.size();) {
                uint32_t code, u[8];
                int n;
                double dx, dy, ox, oy;
                // nextChar decodes one code from the remaining bytes and gives its Unicode,
                // advance (dx, dy) and origin (ox, oy); a non-positive byte count ends the string.
                int used = st.font->nextChar(b.data() + i, int(b.size() - i), &code, u, 8, &n, &dx,
                                             &dy, &ox, &oy);
                if (used <= 0) break;
                i += size_t(used);
                Glyph g;
                g.unicode.assign(u, u + n);
                // Horizontally the glyph sits at the pen. Vertically the pen runs along y, and the
                // origin is subtracted on both axes.
                g.px = vertical ? -ox : pen;
                g.py = vertical ? pen - oy : 0;
                s.glyphs.push_back(g);
                // Word spacing applies only to a single-byte code 32. Spacing is in text space, so
                // dividing by the size gives trm units: Tc 1 at size 20 adds 0.05.
                double spacing = st.charSpace + (used == 1 && code == 32 ? st.wordSpace : 0);
                pen += (vertical ? dy : dx) + spacing / st.size;
            }
        }
        if (st.font->isCid()) {
            const CidFont& c = static_cast<const CidFont&>(*st.font);
            // Only Identity CID fonts and fonts with ToUnicode are compared. Under Identity
            // without ToUnicode, the reader's Unicode is the CID itself.
            bool identity = c.collection().compareCStr("Adobe-Identity") == 0;
            s.comparable = c.unicodeByCharCode() || identity;
            s.cidAsUnicode = !c.unicodeByCharCode() && identity;
        }
        // Strings that produced no glyph are not recorded, so they never consume traced glyphs.
        if (!s.glyphs.empty()) shown.push_back(std::move(s));
    }

    XrefTable* xref_;
    FontCache* cache_;
    // Stack of open arrays, innermost last; it is kept across nested runs of forms.
    std::vector<std::vector<Operand>> arrays_;
};

// ---- mutool's side ----

struct TracedGlyph {
    std::vector<uint32_t> unicode;
    double x, y;
    double trm[4];
    // Writing mode of the span that encloses the glyph.
    int wmode;
};

// Decodes mutool's unicode attribute: the five named entities, decimal and hexadecimal character
// references, and UTF-8 otherwise. The lead byte gives the length, and the mask keeps its payload
// bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::vector<uint32_t> decodeXmlText(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '&') {
            size_t semi = s.find(';', i);
            std::string ent = s.substr(i + 1, semi - i - 1);
            if (ent == "amp")
                out.push_back('&');
            else if (ent == "lt")
                out.push_back('<');
            else if (ent == "gt")
                out.push_back('>');
            else if (ent == "quot")
                out.push_back('"');
            else if (ent == "apos")
                out.push_back('\'');
            else if (ent.size() > 2 && ent[0] == '#' && ent[1] == 'x')
                out.push_back(uint32_t(std::stoul(ent.substr(2), nullptr, 16)));
            else if (ent.size() > 1 && ent[0] == '#')
                out.push_back(uint32_t(std::stoul(ent.substr(1))));
            i = semi + 1;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t v = len == 1 ? c : c & (0xFF >> (len + 1));
        // A sequence cut off by the end of the string keeps only the bits read so far.
        for (int k = 1; k < len && i + size_t(k) < s.size(); ++k)
            v = v << 6 | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(v);
        i += size_t(len);
    }
    return out;
}

// Runs mutool trace once per file and groups its glyphs by page number. Each line is tried against
// the page, span and glyph patterns in that order. A span's wmode and first four trm entries apply
// to the glyphs after it until the next span.
std::map<int, std::vector<TracedGlyph>> traceGlyphs(const std::string& path) {
    std::map<int, std::vector<TracedGlyph>> pages;
    std::string out =
        doctest::run("mutool trace " + doctest::shellQuote(path) + " 2>/dev/null").out;
    std::istringstream in(out);
    std::string line;
    int page = 0;
    double trm[4] = {1, 0, 0, 1};
    int wmode = 0;
    std::regex pageRe("<page number=\"(\\d+)\"");
    // Only the first four trm numbers are captured; the translation is not needed because
    // positions are compared as differences.
    std::regex spanRe("<span [^>]*wmode=\"(\\d)\"[^>]* trm=\"([^ ]+) ([^ ]+) ([^ ]+) ([^ \"]+)\"");
    // A glyph without a glyph attribute carries a further Unicode value of the one before.
    std::regex glyphRe("<g unicode=\"([^\"]*)\"( glyph=\"[^\"]*\")? x=\"([^\"]+)\" y=\"([^\"]+)\"");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, pageRe)) {
            page = std::stoi(m[1]);
        } else if (std::regex_search(line, m, spanRe)) {
            wmode = std::stoi(m[1]);
            for (int i = 0; i < 4; ++i) trm[i] = std::stod(m[size_t(i) + 2]);
        } else if (std::regex_search(line, m, glyphRe)) {
            std::vector<uint32_t> u = decodeXmlText(m[1]);
            // The first such glyph on a page has no glyph before it, so it is kept as a glyph of
            // its own.
            if (!m[2].matched && !pages[page].empty()) {
                std::vector<uint32_t>& prev = pages[page].back().unicode;
                prev.insert(prev.end(), u.begin(), u.end());
                continue;
            }
            TracedGlyph g{
                u, std::stod(m[3]), std::stod(m[4]), {trm[0], trm[1], trm[2], trm[3]}, wmode};
            pages[page].push_back(g);
        }
    }
    return pages;
}

// ---- comparison ----

struct KindCount {
    // Every compared string lands in exactly one of agree, unicodeDiffer and advanceDiffer;
    // strings that are not comparable land in notCompared.
    int strings = 0, agree = 0, unicodeDiffer = 0, advanceDiffer = 0, notCompared = 0;
};

bool sameUnicode(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs,
                 bool cidAsUnicode) {
    // mutool gives an Identity-collection CID without ToUnicode no Unicode; the reader gives
    // the CID itself.
    if (cidAsUnicode && theirs.size() == 1 && theirs[0] == 0xFFFD) return true;
    // When the reader gives no Unicode, that counts as a match only where mutool reports U+FFFD.
    if (ours.empty() || (ours.size() == 1 && ours[0] == 0))
        return theirs.size() == 1 && theirs[0] == 0xFFFD;
    return ours == theirs;
}

// Whether the string's glyphs agree with the traced ones from position p: Unicode and the
// successive positions, projected through the span's text rendering matrix.
void matchAt(const Shown& s, const std::vector<TracedGlyph>& traced, size_t p, bool* uniOk,
             bool* advOk) {
    *uniOk = *advOk = true;
    // Requires p + s.glyphs.size() <= traced.size(). The first glyph is checked for Unicode only;
    // each later one also for its offset from the glyph before.
    for (size_t j = 0; j < s.glyphs.size(); ++j) {
        const TracedGlyph& t = traced[p + j];
        if (!sameUnicode(s.glyphs[j].unicode, t.unicode, s.cidAsUnicode)) *uniOk = false;
        if (j == 0) continue;
        const TracedGlyph& t0 = traced[p + j - 1];
        double du = s.glyphs[j].px - s.glyphs[j - 1].px;
        double dv = s.glyphs[j].py - s.glyphs[j - 1].py;
        // Our step (du, dv) in trm units is mapped through the span's matrix into trace units.
        // With trm 12 0 0 12, a step of 0.5 gives ex = 6, which must match within 0.02 + 0.0006.
        double ex = du * t.trm[0] + dv * t.trm[2], ey = du * t.trm[1] + dv * t.trm[3];
        double tol = 0.02 + 1e-4 * (std::fabs(ex) + std::fabs(ey));
        if (std::fabs(ex - (t.x - t0.x)) > tol || std::fabs(ey - (t.y - t0.y)) > tol)
            *advOk = false;
    }
}

// Printable ASCII stays as is; other values appear as <hex>, for example 0xFFFD as <FFFD>.
std::string printable(const std::vector<uint32_t>& u) {
    std::string out;
    char buf[16];
    for (uint32_t c : u) {
        if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "<%X>", c);
            out += buf;
        }
    }
    return out;
}

// Compares one page. mutool also shows glyphs that the walk does not (annotation appearances,
// which it draws after the page; text that the walk cannot see): a string that does not agree
// where the previous one ended is looked for further on, and the glyphs passed over are
// counted. Returns the number of strings whose glyphs were found nowhere.
int comparePage(const std::vector<Shown>& shown, const std::vector<TracedGlyph>& traced,
                std::map<std::string, KindCount>* counts, std::vector<std::string>* notes,
                size_t* skipped) {
    // p indexes the first traced glyph not yet accounted for; strings are matched in content
    // order.
    size_t p = 0;
    int lost = 0;
    for (const Shown& s : shown) {
        KindCount& k = (*counts)[s.kind];
        ++k.strings;
        if (!s.comparable) {
            ++k.notCompared;
            // A string that cannot be compared is taken to cover as many traced glyphs as it has
            // glyphs.
            p = std::min(traced.size(), p + s.glyphs.size());
            continue;
        }
        bool uniOk = false, advOk = false;
        size_t at = p;
        // Tries every start from p onward; on a match, the glyphs from p up to that start are
        // counted as passed over.
        for (; at + s.glyphs.size() <= traced.size(); ++at) {
            matchAt(s, traced, at, &uniOk, &advOk);
            if (uniOk && advOk) break;
        }
        if (uniOk && advOk) {
            ++k.agree;
            *skipped += at - p;
            p = at + s.glyphs.size();
            continue;
        }
        // On failure the string is classified at p, where it was expected. If too few traced
        // glyphs remain, it is lost and counted as a Unicode difference.
        if (p + s.glyphs.size() <= traced.size())
            matchAt(s, traced, p, &uniOk, &advOk);
        else
            uniOk = advOk = false, ++lost;
        // A Unicode match with differing positions counts as an advance difference; every other
        // failure counts as a Unicode difference.
        ++(uniOk ? k.advanceDiffer : k.unicodeDiffer);
        std::vector<uint32_t> ours, theirs;
        for (size_t j = 0; j < s.glyphs.size(); ++j) {
            ours.insert(ours.end(), s.glyphs[j].unicode.begin(), s.glyphs[j].unicode.end());
            if (p + j < traced.size())
                theirs.insert(theirs.end(), traced[p + j].unicode.begin(),
                              traced[p + j].unicode.end());
        }
        notes->push_back(s.kind + (uniOk ? " advance" : " unicode") + ": " + printable(ours) +
                         " | " + printable(theirs));
        // The cursor moves past the failed string as if it had matched at p.
        p = std::min(traced.size(), p + s.glyphs.size());
    }
    return lost;
}

// Files of the corpus that show text through fonts of several kinds.
const char* kCommittedFiles[] = {
    "pdfjs/bug1146106.pdf",  // CFF CID-keyed, Adobe-Identity without ToUnicode
    "pdfjs/issue10529.pdf",  // TrueType CID-keyed with ToUnicode, Type 1C
    "pdfjs/issue8570.pdf",   // TrueType CID-keyed with ToUnicode
    "pdfjs/issue4061.pdf",
    "pdfjs/issue12705.pdf",  // Type 3
    "pdfjs/issue5896.pdf",
    "pdfjs/issue7769.pdf",  // embedded Type 1
    "pdfjs/bug1308536.pdf",
    "pdfjs/issue6931_reduced.pdf",  // standard fonts, not embedded
    "pdfjs/attachment.pdf",         // TrueType, a glyph with two Unicode values
    "pdfjs/file_pdfjs_test.pdf",    // TrueType, TJ kerning
    "qpdf/field-types.pdf",         // TrueType in form fields
    "qpdf/c-pages.pdf",
};

TEST(FontCorpus, ShownStringsAgreeWithMutool) {
    std::filesystem::path dir(QUIRE_CORPUS_DIR);
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not found at " << dir;
    ASSERT_TRUE(doctest::haveTool("mutool"));
    std::vector<std::string> files;
    // Setting the variable to 1 walks every .pdf under the corpus in sorted order and prints
    // per-file details; otherwise only the committed files are checked.
    const char* all = std::getenv("QUIRE_FONT_HARNESS_ALL");
    if (all && std::string(all) == "1") {
        for (auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.path().extension() == ".pdf")
                files.push_back(std::filesystem::relative(e.path(), dir).string());
        std::sort(files.begin(), files.end());
    } else {
        files.assign(std::begin(kCommittedFiles), std::end(kCommittedFiles));
    }
    std::map<std::string, KindCount> counts;
    int lost = 0;
    size_t skipped = 0;
    for (const std::string& name : files) {
        std::string path = (dir / name).string();
        auto doc = doctest::openDoc(path);
        if (!doc->isOk()) continue;
        auto traced = traceGlyphs(path);
        // One font cache per document, shared by its pages.
        FontCache cache;
        // Only the first 50 pages of each document are compared.
        for (int32_t n = 1; n <= doc->numPages() && n <= 50; ++n) {
            PdfPage* page = doc->page(n);
            if (!page) continue;
            PageWalker walker(doc->xref(), &cache);
            // Each page starts with the default text state and no font.
            walker.run(page->contents(), page->resources(), TextState(), 0);
            std::vector<std::string> notes;
            size_t before = skipped;
            // traced[n] yields an empty list when mutool traced no glyphs for page n, so every
            // comparable string on that page is lost.
            lost += comparePage(walker.shown, traced[n], &counts, &notes, &skipped);
            if (all && skipped > before) {
                size_t ours = 0;
                for (const Shown& s : walker.shown) ours += s.glyphs.size();
                std::printf("  passed over %s p%d: %zu (walked %zu, traced %zu)\n", name.c_str(), n,
                            skipped - before, ours, traced[n].size());
            }
            if (all)
                for (const Shown& s : walker.shown)
                    std::printf("  kind %s: %s\n", name.c_str(), s.kind.c_str());
            for (const std::string& note : notes)
                std::printf("  %s p%d: %s\n", name.c_str(), n, note.c_str());
        }
    }
    int strings = 0, agree = 0;
    for (const auto& [kind, k] : counts) {
        std::printf("%-40s strings %5d agree %5d unicode %4d advance %4d not compared %4d\n",
                    kind.c_str(), k.strings, k.agree, k.unicodeDiffer, k.advanceDiffer,
                    k.notCompared);
        // Strings that could not be compared do not count toward the total that must agree.
        strings += k.strings - k.notCompared;
        agree += k.agree;
    }
    std::printf("strings beyond mutool's glyphs: %d; mutool glyphs passed over: %zu\n", lost,
                skipped);
    EXPECT_GT(strings, 0);
    // Every comparable string must agree; the count of passed-over glyphs is only printed.
    EXPECT_EQ(agree, strings);
}

}  // namespace
