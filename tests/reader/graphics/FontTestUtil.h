// Helpers for the font tests: font dictionaries written as PDF text inside a small document,
// built into fonts through the reader, and the character walk of a string.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/DocTestSupport.h"
#include "reader/PdfDict.h"
#include "reader/graphics/GraphicsTestUtil.h"
#include "reader/graphics/PdfFont.h"

namespace fonttest {

// A document whose objects 4, 5, ... are the given bodies, with the fonts built from them.
class FontDoc : public gfxtest::TestDoc {
  public:
    using TestDoc::TestDoc;
    // The font built from the dictionary object num.
    std::unique_ptr<PdfFont> font(int num = 4) {
        auto dict = obj(num);
        EXPECT_TRUE(dict->get()->isDict()) << "object " << num;
        if (!dict->get()->isDict()) return nullptr;
        return PdfFont::create(xref(), "F1", num, 0, dict->get()->getDict());
    }
};

// One character of a walked string.
struct WalkedChar {
    uint32_t code;
    std::vector<uint32_t> unicode;
    double dx, dy, ox, oy;
    int used;
};

inline std::vector<WalkedChar> walk(const PdfFont& font, const std::string& bytes) {
    std::vector<WalkedChar> out;
    size_t i = 0;
    while (i < bytes.size()) {
        WalkedChar c{};
        uint32_t u[8];
        int n = 0;
        c.used = font.nextChar(bytes.data() + i, int(bytes.size() - i), &c.code, u, 8, &n, &c.dx,
                               &c.dy, &c.ox, &c.oy);
        c.unicode.assign(u, u + n);
        out.push_back(c);
        if (c.used <= 0) break;
        i += size_t(c.used);
    }
    return out;
}

}  // namespace fonttest
