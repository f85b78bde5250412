#include <gtest/gtest.h>

#include "platform/Platform.h"

TEST(Platform, SplitPath) {
    struct Case {
        const char* in;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"/a/b/c.pdf", "/a/b/", "c", ".pdf"},
        {"c.pdf", "", "c", ".pdf"},
        {"/a/b/", "/a/b/", "", ""},
        {"/a.b/c", "/a.b/", "c", ""},
        {"x.pdf.bak", "", "x.pdf", ".bak"},
        {"a\\b.pdf", "", "a\\b", ".pdf"},
    };
    for (const Case& c : cases) {
        platform::PathParts p = platform::split_path(c.in);
        EXPECT_EQ(p.drive, "") << c.in;
        EXPECT_EQ(p.dir, c.dir) << c.in;
        EXPECT_EQ(p.fname, c.fname) << c.in;
        EXPECT_EQ(p.ext, c.ext) << c.in;
    }
}
