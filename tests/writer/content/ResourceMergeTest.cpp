// Font and colour-space entries merged into the resources of edited pages; every result is
// parsed again by the reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "reader/Lexer.h"
#include "reader/MemoryStream.h"
#include "reader/ObjectParser.h"
#include "reader/PdfDict.h"
#include "writer/content/PageFixture.h"
#include "writer/content/color.h"
#include "writer/content/resource_merge.h"
#include "writer/content/text.h"
#include "writer/fonts/font_output.h"
#include "writer/fonts/font_table.h"

namespace {

// Parses a dictionary text with the reader; returns the keys of its sub-dictionary key (or
// "<ref n>" when the value is a reference), or "<not a dict>".
std::string parsed_keys(const std::string& text, const char* key) {
    // Parses the first object in text. Gives "<absent>" when the key is missing, "<other>" for a
    // value that is neither a dictionary nor a reference, else the sub-dictionary's keys joined by
    // spaces in the parser's order.
    PdfObject none;
    none.makeNull();
    auto* stream = new MemoryStream(text.data(), 0, static_cast<int64_t>(text.size()), none);
    ObjectParser parser(nullptr, new Lexer(nullptr, stream), false);
    PdfObject top;
    parser.nextObject(&top);
    ScopedObject hold(top);
    if (!top.isDict()) return "<not a dict>";
    const PdfObject* sub = top.getDict()->peek(key);
    if (sub == nullptr) return "<absent>";
    if (sub->isRef()) return "<ref " + std::to_string(sub->getRefNum()) + ">";
    if (!sub->isDict()) return "<other>";
    std::string keys;
    for (int i = 0; i < sub->getDict()->length(); ++i) {
        keys += std::string(keys.empty() ? "" : " ") + sub->getDict()->keyAt(i);
    }
    return keys;
}

// A fixture whose fetch callback serves inputObjects by number and counts every request. Helvetica
// is selected at size 10 so one font is in use, and fontKey is its resource name, F + prefix + 0.
struct MergePage : PageFixture {
    std::map<int32_t, std::string> inputObjects;
    int fetches = 0;
    std::string fontKey;
    MergePage() {
        doc->content.fetchInputObject = [this](int32_t n, std::string& text) {
            ++fetches;
            auto it = inputObjects.find(n);
            if (it == inputObjects.end()) return false;
            text = it->second;
            return true;
        };
        pw_set_font(doc, pw_find_font(doc, "Helvetica", "winansi", 0), 10);
        fontKey = std::string("F") + doc->resourcePrefix + "0";
    }
};

TEST(ResourceMerge, FontEntriesGoIntoTheRightDictionary) {
    struct Case {
        const char* what;
        const char* resources;
        const char* keys;  // keys of /Font after the merge, "" + the new key appended
    } cases[] = {
        {"inline", "<</Font<</F1 5 0 R>>/ProcSet[/PDF]>>", "F1 *"},
        {"absent", "<< /ProcSet [/PDF /Text] >>", "*"},
        {"ExtGState /Font is not the page's",
         "<</ExtGState<</GS1<</Font[7 0 R 12]>>>>/Font<</F1 5 0 R>>>>", "F1 *"},
        {"/FontX and strings", "<</FontX<</A 1 0 R>>/Title(/Font<<)/Font<</F2 6 0 R>>>>", "F2 *"},
        {"nested inline", "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Courier>>>>>>", "F1 *"},
        {"escaped key", "<</F#6fnt<</F1 5 0 R>>>>", "F1 *"},
        {"comment", "<</Font % a comment with >> inside\n<</F1 5 0 R>>>>", "F1 *"},
    };
    // In each case the new key must land in the page's own /Font. The fixture must skip /Font
    // under ExtGState, the /FontX key and "/Font<<" inside a string, nested values and comments,
    // and must match a key written with a # escape.
    for (const Case& c : cases) {
        MergePage p;
        std::string text = c.resources;
        EXPECT_EQ(pw_merge_font_resources(p.doc, text), 1) << c.what;
        std::string expected = c.keys;
        expected.replace(expected.find('*'), 1, p.fontKey);
        const char* key =
            std::string(c.resources).find("F#6fnt") != std::string::npos ? "Font" : "Font";
        EXPECT_EQ(parsed_keys(text, key), expected) << c.what << ": " << text;
        EXPECT_TRUE(p.errors.empty()) << c.what;
        EXPECT_EQ(p.doc->fonts.fonts[0].usedOnPage, 0);
    }
}

// Each text is unusable: /Font as a name, a reference the empty inputObjects cannot serve, text
// that is not a dictionary, or a dictionary missing its final >>. In every case the merge returns
// 0, leaves the text as it was and reports PwErrInternal.
TEST(ResourceMerge, UnusableValuesAreLeftAndReported) {
    for (const char* text :
         {"<</Font/SomeName>>", "<</Font 5 0 R>>", "not a dictionary", "<</Font<</F1 5 0 R>>"}) {
        MergePage p;
        std::string t = text;
        EXPECT_EQ(pw_merge_font_resources(p.doc, t), 0) << text;
        EXPECT_EQ(t, text);
        EXPECT_TRUE(p.reported(PwErrInternal)) << text;
    }
}

TEST(ResourceMerge, SharedIndirectDictionaryIsMergedIntoItsLatestCopyOnce) {
    MergePage p;
    p.inputObjects[9] = "<</F1 5 0 R>>";
    std::string page1 = "<</Font 9 0 R>>";
    // Object 9 is fetched and its merged text is kept as a rewrite, so the page's reference stays
    // as it was.
    ASSERT_EQ(pw_merge_font_resources(p.doc, page1), 1);
    EXPECT_EQ(page1, "<</Font 9 0 R>>");
    // A second font used on the next page that shares the dictionary.
    pw_end_page(p.doc);
    pw_begin_page(p.doc, 100, 100);
    const int times = pw_find_font(p.doc, "Times-Roman", "winansi", 0);
    pw_set_font(p.doc, times, 10);
    std::string page2 = "<< /Font 9 0 R /ProcSet [/PDF] >>";
    ASSERT_EQ(pw_merge_font_resources(p.doc, page2), 1);
    // The second page merges Times into the kept copy instead of fetching object 9 again, so one
    // rewrite holds F1 and both new fonts.
    EXPECT_EQ(p.fetches, 1);
    ASSERT_EQ(p.doc->content.resourceRewrites.size(), 1u);
    const std::string merged = p.doc->content.resourceRewrites[0].dictText;
    EXPECT_EQ(parsed_keys("<</Font " + merged + ">>", "Font"),
              "F1 " + p.fontKey + " F" + p.doc->resourcePrefix + std::to_string(times));
    std::vector<std::pair<int32_t, int64_t>> recorded;
    // Writing the rewrites puts object 9 at the start of the new output and passes its number and
    // offset to the callback; the list is empty afterwards.
    const std::string out = p.run([&] {
        pw_write_resource_rewrites(
            p.doc, [&](int32_t n, int64_t offset) { recorded.emplace_back(n, offset); });
    });
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first, 9);
    EXPECT_EQ(out.rfind("9 0 obj <<", 0), 0u) << out;
    EXPECT_TRUE(p.doc->content.resourceRewrites.empty());
}

TEST(ResourceMerge, InsertFontEntriesGoesBeforeTheOuterClose) {
    MergePage p;
    std::string dict = "<</F1<</Sub 1>>/F2 6 0 R>>";
    // The new key goes before the outer >>, after the nested dictionary value of F1.
    pw_insert_font_entries(p.doc, dict);
    EXPECT_EQ(parsed_keys("<</Font " + dict + ">>", "Font"), "F1 F2 " + p.fontKey);
}

TEST(ResourceMerge, ColourSpacesUseTheSameRules) {
    MergePage p;
    const int cs = pw_add_colorspace(p.doc, PwSeparation, "Gold");
    std::string text = "<</ColorSpace<</CS0 4 0 R>>/Font<</F1 5 0 R>>>>";
    // The colour space is added to /ColorSpace and /Font is left alone. After this merge no colour
    // space is in use any more, so the second text comes back unchanged while still returning 1.
    ASSERT_EQ(pw_merge_colorspace_resources(p.doc, text), 1);
    EXPECT_EQ(parsed_keys(text, "ColorSpace"),
              std::string("CS0 CS") + p.doc->resourcePrefix + std::to_string(cs));
    std::string again = "<<>>";
    EXPECT_EQ(pw_merge_colorspace_resources(p.doc, again), 1);  // nothing used any more
    EXPECT_EQ(again, "<<>>");
}

TEST(ResourceMerge, SyntaxHelpers) {
    const std::string t = "<</A [1 (x]) <41>] /B 12 0 R /C<</D>>>>";
    size_t v = 0, e = 0, close = 0;
    // /B is found past a string holding ']' and a hex string, and v and e bound its value "12 0
    // R". For an absent key, close is set to the start of the outer >>, which is size - 2.
    ASSERT_TRUE(pw_syntax_find_key(t, 0, "/B", v, e, close));
    EXPECT_EQ(t.substr(v, e - v), "12 0 R");
    EXPECT_FALSE(pw_syntax_find_key(t, 0, "/Z", v, e, close));
    EXPECT_EQ(close, t.size() - 2);
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Two hundred balanced levels of nesting give npos, while "(a\)b)" ends at 6, one past its
    // closing parenthesis, the escaped one being skipped.
    EXPECT_EQ(pw_syntax_object_end(deep, 0), std::string::npos);
    EXPECT_EQ(pw_syntax_object_end("(a\\)b)", 0), 6u);
}

}  // namespace
