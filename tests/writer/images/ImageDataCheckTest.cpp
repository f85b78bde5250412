// Damaged compressed data of PNG, TIFF and GIF files is refused before anything is written:
// files made by PIL and libtiff's tiffcp, and copies with bytes flipped or cut in their
// compressed data. Every accepted file must give a PDF whose streams qpdf and mutool decode
// without a complaint; sound files keep their data passed through.
#include <gtest/gtest.h>

#include <sstream>

#include "ImageTestUtil.h"

using namespace image_test;

namespace {

// Writes sound files and damaged copies, and a manifest of lines "file type sound|damaged|
// broken": broken copies are damaged so that no decoder reads them to their end (a cut in
// the data, a wrong CRC, a stream that ends early or a code beyond the table).
const char* const kMakeFixtures = R"PY(
import random, struct, subprocess, sys, zlib
from PIL import Image
out = sys.argv[1]
rng = random.Random(11)
W, H = 61, 37
manifest = []

def picture(mode):
    im = Image.new("RGB", (W, H))
    im.putdata([((x * 7) % 256, (y * 11) % 256, ((x ^ y) * 5) % 256)
                for y in range(H) for x in range(W)])
    if mode == "1":
        return im.convert("L").point(lambda v: 255 if v > 120 else 0).convert("1")
    return im.convert(mode) if mode != "P" else im.quantize(256)

def png_idat(data):
    spans, at = [], 8
    while at < len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        if data[at + 4:at + 8] == b"IDAT":
            spans.append((at + 8, at + 8 + n))
        at += 12 + n
    return spans

def png_fix_crc(data, spans):
    for a, b in spans:
        data[b:b + 4] = struct.pack(">I", zlib.crc32(bytes(data[a - 4:b])))

def tiff_strips(path):
    im = Image.open(path)
    return list(zip(im.tag_v2[273], im.tag_v2[279]))

def gif_data(data):
    at = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]:
            at += data[at] + 1
        at += 1
    flags = data[at + 9]
    at += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    return at + 1, len(data) - 1

def emit(name, kind, data, verdict):
    with open(f"{out}/{name}", "wb") as f:
        f.write(bytes(data))
    manifest.append(f"{name} {kind} {verdict}")

def mutate(name, kind, data, spans, fix=None):
    emit(name, kind, data, "sound")
    a, b = spans[0][0], spans[-1][1]
    for i in range(6):
        d = bytearray(data)
        pos = rng.randrange(a, b)
        d[pos] ^= rng.randrange(1, 256)
        if fix and i % 2 == 0:
            fix(d)
        emit(f"{name}.flip{i}", kind, d, "damaged")
    emit(f"{name}.cut", kind, data[:(a + b) // 2], "broken")

for mode in ["P", "L", "RGB"]:
    name = f"{mode}.png"
    picture(mode).save(f"{out}/{name}")
    data = bytearray(open(f"{out}/{name}", "rb").read())
    spans = png_idat(data)
    mutate(name, "png", data, spans, lambda d, s=spans: png_fix_crc(d, s))
    # Rows missing: the stream ends early (CRC right).
    raw = zlib.decompress(bytes(data[spans[0][0]:spans[0][1]]))
    short = zlib.compress(raw[:len(raw) // 2])
    head, tail = data[:spans[0][0] - 8], data[spans[-1][1] + 4:]
    chunk = struct.pack(">I", len(short)) + b"IDAT" + short
    emit(f"{name}.short", "png", head + chunk + struct.pack(">I", zlib.crc32(chunk[4:])) + tail,
         "broken")
    # A wrong CRC on sound data.
    d = bytearray(data)
    d[spans[0][1]] ^= 1
    emit(f"{name}.crc", "png", d, "broken")

picture("RGB").save(f"{out}/plain.tif")
picture("1").save(f"{out}/bilevel.tif")
for c, src in [("lzw", "plain"), ("lzw:2", "plain"), ("zip", "plain"), ("packbits", "plain"),
               ("g3", "bilevel"), ("g4", "bilevel")]:
    name = c.replace(":", "") + ".tif"
    subprocess.run(["tiffcp", "-c", c, "-r", "16", f"{out}/{src}.tif", f"{out}/{name}"],
                   check=True)
    data = bytearray(open(f"{out}/{name}", "rb").read())
    strips = tiff_strips(f"{out}/{name}")
    mutate(name, "tiff", data, [(o, o + n) for o, n in strips])
    o, n = strips[0]
    emit(f"{name}.cutstrip", "tiff", data[:o + n // 2], "broken")

for mode in ["P", "L"]:
    name = f"{mode}.gif"
    picture(mode).save(f"{out}/{name}", optimize=False, interlace=False)  # 8-bit codes
    data = bytearray(open(f"{out}/{name}", "rb").read())
    mutate(name, "gif", data, [gif_data(data)])
    a, b = gif_data(data)
    d = bytearray(data)
    d[a + 2] |= 0x10  # the second code (bits 9 to 17 after the length byte) is 264 or more,
    d[a + 3] |= 0x02  # an entry not yet defined
    emit(f"{name}.code", "gif", d, "broken")

open(f"{out}/manifest", "w").write("\n".join(manifest) + "\n")
)PY";

// qpdf decodes every stream to new data, and mutool draws the page: neither may complain.
std::string decodeComplaints(const std::string& pdf) {
    const writer_test::RunResult q =
        run("qpdf --decode-level=all --stream-data=uncompress '" + pdf + "' '" + pdf + ".q.pdf'");
    std::string complaints = q.status == 0 ? "" : "qpdf " + q.out + q.err;
    const writer_test::RunResult m = run("mutool draw -q -o '" + pdf + ".png' '" + pdf + "'");
    std::istringstream lines(m.err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("ICC support") == std::string::npos) complaints += "mutool " + line + "\n";
    return complaints;
}

TEST(ImageDataCheck, DamagedDataIsRefusedBeforeItIsWritten) {
    ScratchDir dir;
    const writer_test::RunResult made = runFixtureScript(dir, kMakeFixtures);
    ASSERT_EQ(made.status, 0) << made.err;
    std::istringstream manifest(readFile(dir.file("manifest")));
    int sound = 0, refused = 0;
    for (std::string name, type, verdict; manifest >> name >> type >> verdict;) {
        SCOPED_TRACE(name);
        const std::string pdf = dir.file(name + ".pdf");
        ImageDoc d(pdf);
        const int image = d.load(type.c_str(), dir.file(name));
        pw_begin_page(d.doc, 100, 100);
        if (image >= 0) pw_draw_image(d.doc, image, 0, 0, 1);
        pw_end_page(d.doc);
        const bool reported = d.reported(PwErrWrite);
        ASSERT_TRUE(d.close());
        if (verdict == "sound") {
            ASSERT_GE(image, 0);
            ++sound;
            // Sound data is still copied as it is.
            EXPECT_NE(readFile(pdf).find(type == "png" ? "/Predictor 15" : "/DecodeParms"),
                      std::string::npos);
        } else if (verdict == "broken") {
            EXPECT_EQ(image, -1);
        }
        if (image < 0) {
            ++refused;
            // Files that open but hold damaged data say so (class 2, the file's name).
            const std::string kind = name.substr(name.rfind('.') + 1);
            if (kind == "short" || kind == "crc" || kind == "code") {
                EXPECT_TRUE(reported);
            }
            EXPECT_EQ(readFile(pdf).find("/Subtype /Image"), std::string::npos);
        }
        expectValidPdf(pdf);
        EXPECT_EQ(decodeComplaints(pdf), "");
    }
    EXPECT_EQ(sound, 11);
    EXPECT_GT(refused, 40);
}

}  // namespace
