// XObjects, images, inline images, marked content and optional content, traced through the
// recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/graphics/InterpreterTestSupport.h"
#include "reader/graphics/TraceTestUtil.h"

using gfxtest::ContentOptions;
using gfxtest::ContentRun;
using gfxtest::countOf;
using gfxtest::runContent;
using gfxtest::streamObj;

namespace {

// An image XObject (object 6) drawn with Do.
ContentRun runImage(const std::string& dict, const std::string& content = "/Im Do") {
    ContentOptions opt;
    opt.resources = "<< /XObject << /Im 6 0 R >> >>";
    opt.objects = {streamObj("/Type /XObject /Subtype /Image " + dict, std::string(48, '\x7f'))};
    return runContent(content, opt);
}

TEST(InterpreterImages, ImageXObjects) {
    struct Case {
        const char* dict;
        const char* expected;  // the image line, or "" when nothing is drawn
        const char* message;
    };
    const Case cases[] = {
        {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         "image 2x2 DeviceRGB bpc=8 ref=6 ctm=[1 0 0 -1 0 100]", ""},
        {"/Width 0 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8", "",
         "Bad image parameters"},
        {"/W 2 /H 3 /CS /G /BPC 4", "image 2x3 DeviceGray bpc=4 ref=6", ""},
        {"/Width 2 /Height 2 /ImageMask true /BitsPerComponent 8", "", "Bad image parameters"},
        {"/Width 2 /Height 2 /ImageMask true", "imagemask 2x2 invert=0 ref=6", ""},
        {"/Width 2 /Height 2 /ImageMask true /Decode [1 0]", "imagemask 2x2 invert=1 ref=6", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray", "", "Bad image parameters"},
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3", "",
         "Bad image parameters"},
        {"/Width 2 /Height 2 /ColorSpace /Nope /BitsPerComponent 8", "", "Bad image parameters"},
        // Colour keys: exactly two Ints per component, in range and ordered.
        {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 20 30 40 50]",
         "image 2x2 DeviceRGB bpc=8 ref=6 key=0,10,20,30,40,50", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 20 30]",
         "image 2x2 DeviceRGB bpc=8 ref=6 ctm", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [20 10 0 1 0 1]",
         "image 2x2 DeviceRGB bpc=8 ref=6 ctm", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4 /Mask [0 16]",
         "image 2x2 DeviceGray bpc=4 ref=6 ctm", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 7 0 R",
         "maskedimage 2x2 DeviceGray ref=6 mask 4x4 invert=0", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 8 0 R",
         "softmaskedimage 2x2 DeviceGray ref=6 mask 3x3", ""},
        {"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 7 0 R", "",
         "Bad image parameters"},
    };
    for (const Case& c : cases) {
        ContentOptions opt;
        opt.resources = "<< /XObject << /Im 6 0 R >> >>";
        opt.objects = {
            streamObj(std::string("/Type /XObject /Subtype /Image ") + c.dict, "0123456789ab"),
            streamObj("/Width 4 /Height 4 /ImageMask true", "mask"),
            streamObj("/Width 3 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray", "soft")};
        ContentRun run = runContent("/Im Do", opt);
        if (*c.expected) {
            EXPECT_NE(run.trace.find(c.expected), std::string::npos) << c.dict << "\n" << run.trace;
        } else {
            EXPECT_EQ(run.trace.find("image"), std::string::npos) << c.dict << "\n" << run.trace;
        }
        if (*c.message) {
            EXPECT_TRUE(run.has(c.message)) << c.dict;
        }
        if (!*c.message) {
            EXPECT_TRUE(run.diags.empty()) << c.dict << ": " << run.diags[0];
        }
    }
}

TEST(InterpreterImages, WorkChargedPerPixelUpToAThousand) {
    const std::string big = "/Width 2000 /Height 2000 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const std::string small = "/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const std::string bad = "/Width 0 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8";
    const int64_t none = runImage(small, "n").work;
    EXPECT_EQ(runImage(big).work - none, 1000);
    EXPECT_EQ(runImage(small).work - none, 6);
    EXPECT_EQ(runImage(bad).work - none, 0);
}

TEST(InterpreterImages, InlineImages) {
    struct Case {
        std::string content;
        const char* expected;
        const char* message;
    };
    const std::string pixels(16, 'x');
    const Case cases[] = {
        {"BI /W 4 /H 4 /BPC 8 /CS /G ID " + pixels + " EI 0 0 m 10 10 l S",
         "image 4x4 DeviceGray bpc=8 inline ctm=[1 0 0 -1 0 100]\nstroke", ""},
        // "EI" inside the data that is not free-standing does not end it.
        {"BI /W 4 /H 4 /BPC 8 /CS /G ID xxEIxx EIxxx\nxxx EI 0 0 m 10 10 l S",
         "image 4x4 DeviceGray bpc=8 inline", ""},
        // A filter that inline images may not use: refused, the operators after it still run.
        {"BI /W 4 /H 4 /BPC 8 /CS /G /F /JPXDecode ID " + std::string(40, '\x01') +
             " EI 1 0 0 RG 0 0 m 10 10 l S",
         "stroke DeviceRGB(1 0 0)", "Bad image parameters"},
        {"BI /W 4 /H 4 /BPC 8 /CS /G /F [/AHx /JBIG2Decode] ID 00 EI 0 0 m 1 1 l S", "stroke",
         "Bad image parameters"},
        {"BI /W 1 /H 1 /IM true ID \x80 EI", "imagemask 1x1 invert=0 inline", ""},
        {"BI /W 2 /H 1 /BPC 8 /CS /RGB /F /AHx ID 00ff00ff0000> EI 0 0 m 1 1 l S",
         "image 2x1 DeviceRGB bpc=8 inline", ""},
        {"BI /W 4 /H 4 /BPC 8", "", "End of file in inline image"},
        {"BI 5 /W 1 /H 1 /BPC 8 /CS /G ID x EI", "image 1x1",
         "Inline image dictionary key must be a name object"},
        {"ID", "", "Got 'ID' operator"},
        {"EI", "", "Got 'EI' operator"},
    };
    for (const Case& c : cases) {
        ContentRun run = runContent(c.content);
        if (*c.expected) {
            EXPECT_NE(run.trace.find(c.expected), std::string::npos) << c.content << "\n"
                                                                     << run.trace;
        } else {
            EXPECT_EQ(run.trace.find("image"), std::string::npos) << c.content;
        }
        if (*c.message) {
            EXPECT_TRUE(run.has(c.message)) << c.content;
        }
    }
}

TEST(InterpreterImages, HiddenInlineImageDataIsSkippedAndHugeImagesEnd) {
    ContentOptions opt;
    opt.resources = "<< /Properties << /off 6 0 R >> >>";
    opt.objects = {"<< /Type /OCG /Name (off) >>"};
    // A 100000 × 100000 image whose data holds only 8 bytes: the skip stops at the data's end.
    const std::string content =
        "/OC /off BDC BI /W 100000 /H 100000 /BPC 8 /CS /G ID 12345678 EI EMC 0 0 m 5 5 l S";
    ContentRun run = runContent(content, opt);
    EXPECT_NE(run.trace.find("stroke"), std::string::npos) << run.trace;
    // Visible, the device gets the image (it reads what there is).
    const std::string inlineImage = "BI /W 100000 /H 100000 /BPC 8 /CS /G ID 12345678 EI";
    ContentRun shown = runContent(inlineImage);
    EXPECT_NE(shown.trace.find("image 100000x100000"), std::string::npos);
    EXPECT_LE(shown.work, 1002 + static_cast<int64_t>(inlineImage.size()) /
                                     ContentInterpreter::kLexerBytesPerUnit);
}

// Reads the data of every image it is given.
class ImageData : public GraphicsDevice {
  public:
    std::vector<std::string> images;
    void drawImage(GraphicsState*, const PdfObject*, Stream* stream, int, int,
                   const ImageDecodeMap&, const int32_t*, int, bool) override {
        images.push_back(testutil::readAll(stream, 1 << 16));
    }
};

struct ImageDataRun {
    std::vector<std::string> images;
    std::vector<std::string> diags;
    int64_t work = 0;
};

// Runs content, Flate-compressed when deflated, with a device that reads the images' data.
ImageDataRun runImageData(const std::string& content, bool deflated, int64_t budget = 0) {
    ImageData device;
    ContentOptions opt;
    opt.device = &device;
    opt.budget = budget;
    if (deflated) {
        opt.objects = {streamObj("/Filter /FlateDecode", testutil::zcompress(content))};
        opt.contentsEntry = "6 0 R";
    }
    ContentRun run = runContent(deflated ? "" : content, opt);
    return {device.images, run.diags, run.work};
}

// Inline-image data is read through the content's own decoding, up to the EI that ends it.
TEST(InterpreterImages, InlineImageDataDecodesInPlainAndFlateContent) {
    const std::string content = "BI /W 2 /H 2 /BPC 8 /CS /G ID " + std::string("\x00\x7f", 2) +
                                "EI\xff EI q BI /W 1 /H 2 /BPC 8 /CS /G /F /AHx ID 41 42> EI Q";
    for (bool deflated : {false, true}) {
        ImageDataRun run = runImageData(content, deflated);
        // The data ends before the "E" of EI, the white space before it included.
        const std::string first = std::string("\x00\x7f", 2) + "EI\xff ";
        EXPECT_EQ(run.images, (std::vector<std::string>{first, "AB"})) << deflated;
        EXPECT_TRUE(run.diags.empty()) << deflated;
    }
}

// Inline-image data is charged like the content bytes it is read with, and ends at the
// lexer's read limit: a BI ... ID followed by 8 MB of zeros without EI (in an 8 KB Flate
// stream) stops at a budget of 2 MB of content with its diagnostic, instead of being scanned
// to its end and drawn.
TEST(InterpreterImages, InlineImageDataIsChargedAndEndsAtTheBudget) {
    const std::string head = "BI /W 1 /H 1 /BPC 8 /CS /G ID ";
    const int64_t budget = 250'000;
    ImageDataRun cut = runImageData(head + std::string(8 << 20, '\0'), true, budget);
    EXPECT_TRUE(cut.images.empty());
    EXPECT_EQ(cut.diags,
              std::vector<std::string>{"Too much work in content stream; drawing stopped"});
    EXPECT_LE(cut.work, budget + 1);

    // Within the budget the data is drawn and charged at the rate of content bytes.
    const size_t zeros = 1 << 20;
    ImageDataRun full = runImageData(head + std::string(zeros, '\0'), true, budget);
    ASSERT_EQ(full.images.size(), 1u);
    EXPECT_EQ(full.images[0].size(), zeros);
    EXPECT_GE(full.work, static_cast<int64_t>(zeros) / ContentInterpreter::kLexerBytesPerUnit);
    EXPECT_TRUE(full.diags.empty());
}

// Forms: object 6 is /Fm, object 7 /Fm2.
ContentRun runForms(const std::string& content, const std::string& form1,
                    const std::string& form2 = "", const std::string& extra = "") {
    ContentOptions opt;
    opt.resources = "<< /XObject << /Fm 6 0 R /Fm2 7 0 R >> " + extra + " >>";
    opt.objects = {form1, form2.empty() ? "null" : form2};
    return runContent(content, opt);
}

std::string form(const std::string& dict, const std::string& content) {
    return streamObj("/Type /XObject /Subtype /Form " + dict, content);
}

TEST(InterpreterForms, PlayedWithMatrixAndBoxClip) {
    ContentRun run =
        runForms("/Fm Do", form("/BBox [0 0 10 20] /Matrix [2 0 0 2 5 5]", "0 0 m 1 1 l S"));
    EXPECT_EQ(run.trace,
              "save\n"
              "cm 2 0 0 2 5 5 ctm=[2 0 0 -2 5 95]\n"
              "clip box=5 55 25 95 M 0 0 L 10 0 L 10 20 L 0 20 L 0 0 Z\n"
              "stroke DeviceGray(0) w=1 ctm=[2 0 0 -2 5 95] M 0 0 L 1 1\n"
              "restore\n");
}

TEST(InterpreterForms, EntriesAndGroups) {
    struct Case {
        const char* dict;
        const char* expected;
        const char* message;
    };
    const Case cases[] = {
        {"", "", "Bad form bounding box"},
        {"/BBox [0 0 10]", "", "Bad form bounding box"},
        {"/BBox [0 0 10 (x)]", "", "Bad form bounding box"},
        {"/BBox [0 0 10 10] /Matrix [2 0 0 2 5]", "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100]",
         ""},
        {"/BBox [0 0 10 10] /FormType 2", "stroke", "Unknown form type"},
        {"/BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceRGB /I true >>",
         "begingroup 0 0 10 10 cs=DeviceRGB i=1 k=0 softmask=0\nstroke", ""},
    };
    for (const Case& c : cases) {
        ContentRun run = runForms("/Fm Do", form(c.dict, "0 0 m 1 1 l S"));
        if (*c.expected) {
            EXPECT_NE(run.trace.find(c.expected), std::string::npos) << c.dict << "\n" << run.trace;
        } else {
            EXPECT_EQ(run.trace, "") << c.dict;
        }
        if (*c.message) {
            EXPECT_TRUE(run.has(c.message)) << c.dict;
        }
    }
}

TEST(InterpreterForms, GroupsByReferenceAndPostScript) {
    ContentRun group = runForms(
        "/Fm Do", form("/BBox [0 0 10 10] /Group << /S /Transparency >>", "0 0 m 1 1 l S"));
    EXPECT_NE(group.trace.find("clearsoftmask\nbegingroup 0 0 10 10 cs=none i=0 k=0 softmask=0"),
              std::string::npos)
        << group.trace;
    EXPECT_NE(group.trace.find("endgroup\nrestore\npaintgroup 0 0 10 10"), std::string::npos);
    ContentOptions opt;
    opt.resources = "<< /XObject << /Fm 6 0 R /PS 7 0 R >> >>";
    opt.objects = {form("/BBox [0 0 1 1]", ""), streamObj("/Subtype /PS /Level1 8 0 R", "x"),
                   streamObj("", "y")};
    opt.setup = [](gfxtest::RecordingDevice& d) { d.formsByRef = true; };
    EXPECT_EQ(runContent("/Fm Do /PS Do", opt).trace, "formref 6 0\npsxobject level1=1\n");
    ContentRun wrong = runForms("/Fm Do /Fm2 Do", form("/Subtype /Bad /BBox [0 0 1 1]", ""),
                                "<< /Subtype /Form >>");
    EXPECT_TRUE(wrong.has("XObject 'Fm2' is wrong type"));
}

TEST(InterpreterForms, SelfReferenceAndFanOutTerminate) {
    // A form that draws itself draws its own content once.
    ContentRun self = runForms("/Fm Do", form("/BBox [0 0 10 10]", "0 0 m 1 1 l S /Fm Do"));
    EXPECT_EQ(countOf(self.trace, "stroke"), 1u);
    // Two forms drawing each other: Fm, Fm2, then Fm again is refused.
    ContentRun pair = runForms("/Fm Do", form("/BBox [0 0 10 10]", "0 0 m 1 1 l S /Fm2 Do"),
                               form("/BBox [0 0 10 10]", "0 0 m 2 2 l S /Fm Do"));
    EXPECT_EQ(countOf(pair.trace, "stroke"), 2u);
    // Forms F0..F39 that each draw the next twice would run 2^40 times: the budget stops them.
    ContentOptions opt;
    std::string names;
    for (int i = 0; i < 40; ++i) {
        names += "/F" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
        const std::string next = "/F" + std::to_string(i + 1);
        opt.objects.push_back(
            form("/BBox [0 0 1 1]", "0 0 m 1 1 l S " + next + " Do " + next + " Do"));
    }
    opt.resources = "<< /XObject << " + names + ">> >>";
    opt.budget = 20000;
    opt.recordState = false;
    ContentRun fan = runContent("/F0 Do", opt);
    EXPECT_TRUE(fan.has("Too much work in content stream; drawing stopped"));
    EXPECT_LE(fan.work, 20000 + 200);  // one nested run past the budget at most
}

TEST(InterpreterForms, SoftMaskNamingItselfTwiceTerminates) {
    // The mask group sets the same soft mask twice: each re-entry of the group is refused.
    ContentOptions opt;
    opt.resources = "<< /ExtGState << /GS1 6 0 R >> >>";
    opt.objects = {"<< /Type /ExtGState /SMask << /S /Luminosity /G 7 0 R >> >>",
                   form("/BBox [0 0 10 10] /Group << /S /Transparency >> /Resources << "
                        "/ExtGState << /GS1 6 0 R >> >>",
                        "/GS1 gs /GS1 gs 0 0 m 1 1 l S")};
    opt.recordState = false;
    ContentRun run = runContent("/GS1 gs 0 0 m 2 2 l S", opt);
    EXPECT_EQ(countOf(run.trace, "stroke"), 2u) << run.trace;
    EXPECT_EQ(countOf(run.trace, "begingroup"), 1u) << run.trace;
}

TEST(InterpreterForms, NestingStopsAtTheDepthLimit) {
    ContentOptions opt;
    std::string names;
    for (int i = 0; i < 120; ++i) {
        names += "/F" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
        opt.objects.push_back(
            form("/BBox [0 0 1 1]", "0 0 m 1 1 l S /F" + std::to_string(i + 1) + " Do"));
    }
    opt.resources = "<< /XObject << " + names + ">> >>";
    opt.recordState = false;
    EXPECT_EQ(countOf(runContent("/F0 Do", opt).trace, "stroke"), 100u);
}

// A run on a document whose catalog has optional content: group 6 is on, 7 is off.
ContentRun runWithOptionalContent(const std::string& content, const std::string& extraRes = "",
                                  std::vector<std::string> more = {}, bool counts = false) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 7 0 R] /D << /OFF [7 0 R] "
        ">> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R /Contents 5 0 R "
        ">>",
        "<< /Properties << /on 6 0 R /off 7 0 R >> " + extraRes + " >>",
        streamObj("", content),
        "<< /Type /OCG /Name (on) >>",
        "<< /Type /OCG /Name (off) >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    doctest::TempDir dir;
    std::unique_ptr<PdfDocument> doc = doctest::openBytes(dir, doctest::makePdf(objects));
    ContentRun out;
    testutil::DiagCapture diags;
    gfxtest::RecordingDevice device;
    device.recordState = false;
    device.counts = counts;
    PageContentRunner runner(doc.get(), 1, 72);
    out.work = runner.run(&device);
    out.trace = device.trace;
    for (const auto& d : diags.list) out.diags.push_back(d.msg);
    return out;
}

// The x coordinates of the strokes of a trace ("stroke ... M 0 0 L x x").
std::string strokedXs(const std::string& trace) {
    std::string xs;
    for (size_t p = trace.find("stroke "); p != std::string::npos;
         p = trace.find("stroke ", p + 1)) {
        const size_t l = trace.find(" L ", p) + 3;
        xs += (xs.empty() ? "" : ",") + trace.substr(l, trace.find(' ', l) - l);
    }
    return xs;
}

TEST(InterpreterMarkedContent, OptionalContentNests) {
    struct Case {
        const char* content;
        const char* strokes;  // x of each stroke drawn
    };
    const Case cases[] = {
        {"/OC /off BDC 0 0 m 1 1 l S EMC 0 0 m 2 2 l S", "2"},
        {"/OC /on BDC 0 0 m 1 1 l S EMC", "1"},
        // Inner visible content stays hidden under a hidden outer entry.
        {"/OC /off BDC /OC /on BDC 0 0 m 1 1 l S EMC 0 0 m 2 2 l S EMC 0 0 m 3 3 l S", "3"},
        {"/OC /on BDC /OC /off BDC 0 0 m 1 1 l S EMC 0 0 m 2 2 l S EMC", "2"},
        {"/Span << /ActualText (x) >> BDC /OC /off BDC EMC 0 0 m 4 4 l S EMC", "4"},
        // An unknown property name leaves the visibility alone.
        {"/OC /nope BDC 0 0 m 5 5 l S EMC", "5"},
        // A hidden form: EMC inside it closes the page's BDC, and the form stays hidden.
        {"/OC /on BDC /Fm Do 0 0 m 6 6 l S", "6"},
    };
    const std::string formContent = "0 0 m 7 7 l S EMC 0 0 m 8 8 l S";
    for (const Case& c : cases) {
        ContentRun run = runWithOptionalContent(c.content, "/XObject << /Fm 8 0 R >>",
                                                {form("/BBox [0 0 10 10] /OC 7 0 R", formContent)});
        EXPECT_EQ(strokedXs(run.trace), c.strokes) << c.content << "\n" << run.trace;
    }
    // When the device counts characters a hidden form still runs, drawing nothing visible.
    ContentRun counted = runWithOptionalContent(
        "/OC /on BDC /Fm Do 0 0 m 6 6 l S (ab) Tj", "/XObject << /Fm 8 0 R >>",
        {form("/BBox [0 0 10 10] /OC 7 0 R", formContent)}, true);
    EXPECT_EQ(strokedXs(counted.trace), "6") << counted.trace;
}

TEST(InterpreterMarkedContent, OperatorsAndActualText) {
    struct Case {
        const char* content;
        const char* trace;
        const char* message;
    };
    const Case cases[] = {
        {"EMC", "", "Mismatched EMC operator"},
        {"/Span << /ActualText <FEFF00410042> >> BDC EMC", "actualtext 65 66\nendactualtext\n", ""},
        // PDFDocEncoding: 0x80 is the bullet.
        {"/Span << /ActualText (\\200) >> BDC EMC /P BMC EMC /Tag MP /Tag << >> DP",
         "actualtext 8226\nendactualtext\n", ""},
        {"/Span << /ActualText (a) >> BDC EMC", "actualtext 97\nendactualtext\n", ""},
        {"1 2 d0 1 2 3 4 5 6 d1", "d0 1 2\nd1 1 2 3 4 5 6\n", ""},
        {"BX BX EX foo EX bar", "", "Unknown operator 'bar'"},
        {"EX EX foo", "", "Unknown operator 'foo'"},
    };
    for (const Case& c : cases) {
        ContentOptions opt;
        opt.recordState = false;
        ContentRun run = runContent(c.content, opt);
        EXPECT_EQ(run.trace, c.trace) << c.content;
        if (*c.message) {
            EXPECT_TRUE(run.has(c.message)) << c.content;
            EXPECT_EQ(run.diags.size(), 1u) << c.content;
        }
    }
}

}  // namespace

namespace {

// A sampled function of one input and one output with 65536 values (objects of the test
// document hold them Flate-compressed).
std::string sampledFunction(char fill) {
    return streamObj(
        "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [65536] /BitsPerSample 8 "
        "/Filter /FlateDecode",
        testutil::zcompress(std::string(65536, fill)));
}

// Runs count painting operators on a page whose resources each name one of functionCount
// sampled functions (round robin): images whose Separation colour space is a direct array, or axial
// shadings.
ContentRun runSampledFunctionUsers(bool images, int count, int functionCount, int64_t budget) {
    ContentOptions opt;
    std::string names, content;
    for (int i = 0; i < count; ++i) {
        const std::string ref = std::to_string(6 + count + i % functionCount) + " 0 R";
        const std::string space = "/ColorSpace [/Separation /Spot /DeviceGray " + ref + "]";
        const std::string name = "/R" + std::to_string(i);
        names += name + " " + std::to_string(6 + i) + " 0 R ";
        if (images) {
            opt.objects.push_back(streamObj(
                "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 " + space,
                "\x80"));
            content += name + " Do ";
        } else {
            opt.objects.push_back(
                "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " + ref +
                " >>");
            content += name + " sh ";
        }
    }
    for (int i = 0; i < functionCount; ++i) opt.objects.push_back(sampledFunction(char(i)));
    opt.resources =
        std::string("<< ") + (images ? "/XObject" : "/Shading") + " << " + names + ">> >>";
    opt.recordState = false;
    opt.budget = budget;
    opt.setup = [](gfxtest::RecordingDevice& d) { d.shadings = true; };
    return runContent(content, opt);
}

}  // namespace

// A sampled function named by many images is built once, through the document's function
// cache, and building it is charged to the page's work: one function's 65536 values, not one
// build per image.
TEST(InterpreterImages, SeparationFunctionOfImagesIsBuiltOnceAndCharged) {
    ContentRun run = runSampledFunctionUsers(true, 16, 1, 0);
    EXPECT_EQ(countOf(run.trace, "image 1x1 Separation"), 16u) << run.trace;
    EXPECT_TRUE(run.diags.empty());
    EXPECT_GE(run.work, 65536);
    EXPECT_LT(run.work, 2 * 65536);
}

// Distinct sampled functions are charged as they are built: at a budget of three functions'
// values, 32 images (or shadings) each with its own function stop there, with the diagnostic.
TEST(InterpreterImages, BuildingSampledFunctionsStopsAtTheBudget) {
    for (bool images : {true, false}) {
        ContentRun run = runSampledFunctionUsers(images, 32, 32, 3 * 65536);
        const size_t painted = countOf(run.trace, images ? "image 1x1" : "shading axial");
        EXPECT_GE(painted, 2u) << images << "\n" << run.trace;
        EXPECT_LE(painted, 3u) << images;
        EXPECT_EQ(run.diags,
                  std::vector<std::string>{"Too much work in content stream; drawing stopped"})
            << images;
    }
}

// An image's colour space given by reference is parsed once per document, through the cache
// that the colour operators and resource lookups share: a damaged Indexed space (its lookup
// string holds 2 of its 4 entries) shared by two images, drawn again and from a form, and named
// by the page's ColorSpace resources, is reported once.
TEST(InterpreterImages, ImageColourSpaceIsParsedOncePerDocument) {
    ContentOptions opt;
    opt.resources = "<< /XObject << /A 7 0 R /B 8 0 R /F 9 0 R >> /ColorSpace << /CS0 6 0 R >> >>";
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 6 0 R";
    opt.objects = {"[/Indexed /DeviceRGB 3 <ff0000 00ff00>]", streamObj(image, "\x01"),
                   streamObj(image, std::string(1, '\0')),
                   streamObj("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << "
                             "/XObject << /A 7 0 R >> >>",
                             "/A Do")};
    opt.recordState = false;
    ContentRun run = runContent("/A Do /B Do /A Do /F Do /CS0 cs 1 sc", opt);
    EXPECT_EQ(countOf(run.trace, "image 1x1 Indexed"), 4u) << run.trace;
    EXPECT_EQ(run.diags,
              std::vector<std::string>{"Bad Indexed color space (lookup table string too short)"});
}
