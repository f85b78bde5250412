// Replays the image fuzz targets' seeds and saved findings through the readers, as the fuzz
// targets load them: every input must load or fail without harm, and the document must still
// close cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "ImageTestUtil.h"

using namespace image_test;

namespace {

// The reader type and option the target picks for an input (see fuzz/fuzz_*.cpp).
struct Pick {
    const char* type;
    const char* option = "";
    int value = 0;
    bool decodeAll = false;
    size_t skip = 0;  // leading bytes that are not part of the file
};

Pick pick(const std::string& target, const std::string& bytes) {
    if (target == "fuzz_png") return {"png"};
    if (target == "fuzz_tiff") {
        const int choice = bytes.empty() ? 0 : uint8_t(bytes[0]);
        Pick p{"tiff"};
        p.skip = 1;
        p.decodeAll = (choice & 0x40) != 0;
        if (choice & 0x80) p.option = "page", p.value = (choice & 3) + 1;
        return p;
    }
    return {bytes.compare(0, 3, "GIF") == 0 ? "gif" : "jpeg"};
}

TEST(ImageFuzzReplay, SeedsAndFindingsLoadOrFailCleanly) {
    ScratchDir dir;
    int replayed = 0;
    for (const char* target : {"fuzz_png", "fuzz_tiff", "fuzz_gif_jpeg"}) {
        for (const char* kind : {"seeds", "regressions"}) {
            const std::filesystem::path folder =
                std::filesystem::path(QUIRE_SOURCE_DIR) / "fuzz" / kind / target;
            if (!std::filesystem::is_directory(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                SCOPED_TRACE(entry.path().string());
                const std::string bytes = readFile(entry.path().string());
                const Pick p = pick(target, bytes);
                if (bytes.size() < p.skip) continue;
                const std::string file = dir.file("input");
                writeFile(file, bytes.substr(p.skip));
                ImageDoc d;
                d.doc->images->imageWarning = 1;
                d.doc->images->decodeAll = p.decodeAll ? 1 : 0;
                const int image = d.load(p.type, file, p.option, p.value);
                pw_begin_page(d.doc, 100, 100);
                if (image >= 0) pw_draw_image(d.doc, image, 0, 0, 1);
                pw_end_page(d.doc);
                EXPECT_TRUE(d.close());
                ++replayed;
            }
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
