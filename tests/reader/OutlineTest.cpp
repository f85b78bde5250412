// Outline items, actions and destinations (the qpdf comparison is in DocumentOracleTest).
#include <gtest/gtest.h>

#include "DocTestSupport.h"
#include <algorithm>

#include "reader/Diagnostics.h"
#include "reader/FileSpec.h"
#include "reader/GoToAction.h"
#include "reader/GoToRAction.h"
#include "reader/LaunchAction.h"
#include "reader/MovieAction.h"
#include "reader/NamedAction.h"
#include "reader/Outline.h"
#include "reader/OutlineItem.h"
#include "reader/PdfDestination.h"
#include "reader/PdfDocEncoding.h"
#include "reader/URIAction.h"
#include "reader/UnknownAction.h"

using namespace doctest;

namespace {

// Installs a hook that records each message, and restores the previous hook in the destructor.
// count() counts only exact matches of the whole message.
struct Capture {
    std::vector<std::string> messages;
    ErrorHook previous;
    Capture() {
        previous = setErrorHook(
            [this](ErrorCategory, int64_t, const std::string& m) { messages.push_back(m); });
    }
    ~Capture() { setErrorHook(previous); }
    int count(const std::string& m) const {
        return static_cast<int>(std::count(messages.begin(), messages.end(), m));
    }
};

std::unique_ptr<PdfDestination> destOf(const std::string& text) {
    auto o = parse(text);
    // Builds the destination from the array of the parsed text; the tests below assume that text
    // is an array.
    return std::make_unique<PdfDestination>((*o)->getArray());
}

}  // namespace

TEST(Outline, ItemsAndLoops) {
    TempDir dir;
    // Items 3 -> 4 -> 5 -> back to 3.
    auto objs = std::vector<std::string>{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Title <FEFF00410042> /Next 4 0 R /Count 2 >>",
        "<< /Title (\\240) /Next 5 0 R >>",
        "<< /Title (c) /Next 3 0 R >>",
        "<< /First 3 0 R /Last 7 0 R >>",
        "1"};
    Capture cap;
    auto doc = openBytes(dir, makePdf(objs));
    ASSERT_TRUE(doc->isOk());
    auto* items = doc->outline()->items();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 3u);
    // The list stops after the third item, and the loop back to 3 is reported once.
    EXPECT_EQ(cap.count("Loop detected in outline item list"), 1);
    EXPECT_EQ((*items)[0]->title(), (std::vector<uint32_t>{'A', 'B'}));
    EXPECT_TRUE((*items)[0]->isOpen());
    EXPECT_EQ((*items)[1]->title(), (std::vector<uint32_t>{0x20AC}));
    // First and Last not both references: no items, no diagnostic.
    objs[5] = "<< /First 3 0 R /Last 7 >>";
    Capture cap2;
    auto doc2 = openBytes(dir, makePdf(objs));
    EXPECT_EQ(doc2->outline()->items(), nullptr);
    EXPECT_TRUE(cap2.messages.empty());
}

TEST(PdfDestination, Kinds) {
    // Page index 0 reads back as page 1, and a null left or zoom clears the matching change flag.
    auto xyz = destOf("[0 /XYZ null 700 null]");
    ASSERT_TRUE(xyz->isOk());
    EXPECT_EQ(xyz->pageNumber(), 1);
    EXPECT_TRUE(xyz->changeTop());
    EXPECT_EQ(xyz->top(), 700);
    EXPECT_FALSE(xyz->changeLeft());
    EXPECT_FALSE(xyz->changeZoom());
    // A FitH whose parameter is a string is still accepted and reports DestKind::Fit.
    auto fith = destOf("[3 0 R /FitH (x)]");
    ASSERT_TRUE(fith->isOk());
    EXPECT_EQ(fith->kind(), DestKind::Fit);
    EXPECT_TRUE(fith->isPageRef());
    // 2147483647 + 1 is returned as an int64_t without wrapping.
    EXPECT_EQ(destOf("[2147483647 /Fit]")->pageNumber(), int64_t{2147483648});
    auto fitr = destOf("[0 /FitR 1 2 3 4]");
    EXPECT_EQ(fitr->kind(), DestKind::FitR);
    EXPECT_EQ(fitr->right(), 3);
    // Each of these lacks a page, uses an unknown or non-name kind, or has a wrong or missing
    // parameter.
    for (const char* bad : {"[0]", "[(x) /Fit]", "[0 /Nope]", "[0 (XYZ)]", "[0 /XYZ (x)]",
                            "[0 /FitR 1 2 3]", "[0 /FitV]"})
        EXPECT_FALSE(destOf(bad)->isOk()) << bad;
}

TEST(PdfAction, Types) {
    // create returns a null pointer for anything it cannot use: a /D that is a number, Launch
    // without parameters, Named with a string, Movie without /Annot, a string /S, or a
    // non-dictionary. An unknown /S name becomes an UnknownAction that keeps the name.
    auto act = [](const std::string& text) { return PdfAction::create(**parse(text), nullptr); };
    auto go = act("<< /S /GoTo /D (chapter) >>");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->kind(), PdfActionKind::GoTo);
    EXPECT_EQ(std::string(static_cast<GoToAction*>(go.get())->namedDestination()->view()), "chapter");
    EXPECT_FALSE(act("<< /S /GoTo /D 5 >>"));
    auto gor = act("<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>");
    ASSERT_TRUE(gor);
    EXPECT_EQ(std::string(static_cast<GoToRAction*>(gor.get())->fileName()->view()), "other.pdf");
    auto launch = act("<< /S /Launch /Win << /F (/c/prog.exe) /P (-x) >> >>");
    ASSERT_TRUE(launch);
    EXPECT_EQ(std::string(static_cast<LaunchAction*>(launch.get())->parameters()->view()), "-x");
    EXPECT_FALSE(act("<< /S /Launch >>"));
    EXPECT_EQ(act("<< /S /Named /N /NextPage >>")->kind(), PdfActionKind::Named);
    EXPECT_FALSE(act("<< /S /Named /N (NextPage) >>"));
    EXPECT_EQ(static_cast<MovieAction*>(act("<< /S /Movie /Annot 4 0 R >>").get())->annotationRef().num, 4);
    EXPECT_FALSE(act("<< /S /Movie >>"));
    auto thread = act("<< /S /Thread >>");
    ASSERT_TRUE(thread);
    EXPECT_EQ(std::string(static_cast<UnknownAction*>(thread.get())->typeName()->view()), "Thread");
    EXPECT_FALSE(act("<< /S (GoTo) >>"));
    EXPECT_FALSE(act("[1]"));
}

TEST(URIAction, Forms) {
    struct Case {
        const char *uri, *base, *expected;
    };
    const Case cases[] = {
        {"www.example.com/a", nullptr, "http://www.example.com/a"},
        {"mailto:x@y", "http://b/", "mailto:x@y"},
        {"http://x/y", "http://b", "http://x/y"},
        {"/doc/a.html", "http://b", "http://b/doc/a.html"},
        {"doc", "http://b/?", "http://b/?doc"},
        {"doc", nullptr, "doc"},
    };
    for (const Case& c : cases) {
        ByteString base(c.base ? c.base : "");
        URIAction a(**parse(std::string("(") + c.uri + ")"), c.base ? &base : nullptr);
        ASSERT_TRUE(a.isOk());
        EXPECT_EQ(std::string(a.uri()->view()), c.expected) << c.uri;
    }
    EXPECT_FALSE(URIAction(**parse("/Name"), nullptr).isOk());
}

TEST(FileSpec, PathsKeepSlashes) {
    struct Case {
        const char *spec, *expected;
    };
    const Case cases[] = {
        {"(/c/folder/file.pdf)", "/c/folder/file.pdf"},
        {"(//server/share/file)", "//server/share/file"},
        {"(a\\\\/b)", "a/b"},
        {"<< /F (x.pdf) >>", "x.pdf"},
        {"<< /DOS (d.pdf) /F (x.pdf) >>", "d.pdf"},
    };
    for (const Case& c : cases) {
        auto path = fileSpecToPath(**parse(c.spec));
        ASSERT_TRUE(path) << c.spec;
        EXPECT_EQ(std::string(path->view()), c.expected) << c.spec;
    }
    EXPECT_FALSE(fileSpecToPath(**parse("5")));
}

TEST(PdfDocEncoding, TextStrings) {
    // 0x7F has no mapping and reads as 0. "FE FF 00 41 00" yields one unit, because the odd last
    // byte is dropped, and a bare byte-order mark yields none.
    EXPECT_EQ(kPdfDocEncoding[0xA0], 0x20ACu);
    EXPECT_EQ(kPdfDocEncoding[0x7F], 0u);
    EXPECT_EQ(kPdfDocEncoding[0x41], 0x41u);
    EXPECT_EQ(kPdfDocEncoding[0x18], 0x02D8u);
    EXPECT_EQ(decodeTextString("\xfe\xff\x00\x41\x00", 5), (std::vector<uint32_t>{0x41}));
    EXPECT_EQ(decodeTextString("\xfe\xff", 2), (std::vector<uint32_t>{}));
    EXPECT_EQ(decodeTextString("\x80", 1), (std::vector<uint32_t>{0x2022}));
}
