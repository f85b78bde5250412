// Stream objects parsed from a file through a cross-reference table: a Length given by
// reference is fetched while the stream object is being parsed.
#include <gtest/gtest.h>

#include <memory>

#include "StreamTestUtil.h"
#include "reader/DocumentFile.h"
#include "reader/FileBackedStream.h"
#include "reader/PdfDict.h"
#include "reader/XrefTable.h"

namespace {

// A small PDF with correct cross-reference offsets; object 4 is a stream whose /Length is
// "5 0 R" (the value given), and the data is "HELLO WORLD".
std::string makePdf(const std::string& lengthValue) {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
        "<< /Length 5 0 R >>\nstream\nHELLO WORLD\nendstream",
        lengthValue,
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string streamData(const std::string& pdf, bool rebuild) {
    testutil::TempDir dir;
    std::string path = dir.file("t.pdf");
    testutil::writeFile(path, pdf);
    DocumentFile file;
    EXPECT_TRUE(file.open(path.c_str(), false));
    PdfObject none;
    FileBackedStream base(&file, 0, false, 0, none);
    XrefTable xref(&base, rebuild);
    EXPECT_TRUE(xref.isOk());
    ScopedObject o;
    xref.loadObject(4, 0, o.get(), 0);
    if (!o->isStream()) return "<not a stream>";
    return testutil::readAll(o->getStream());
}

}  // namespace

TEST(ObjectParserFile, LengthByReference) {
    std::string pdf = makePdf("11");
    EXPECT_EQ(streamData(pdf, false), "HELLO WORLD");
    EXPECT_EQ(streamData(pdf, true), "HELLO WORLD");
}

TEST(ObjectParserFile, BadLengths) {
    // A Length that is no integer counts as missing: the data runs up to "endstream".
    EXPECT_EQ(streamData(makePdf("11.0"), false), "HELLO WORLD");
    // A repaired file finds the data's end at "endstream" whatever the Length says.
    EXPECT_EQ(streamData(makePdf("4"), true), "HELLO WORLD\n");
    // A huge or negative Length never gives a window beyond the file.
    std::string big = streamData(makePdf("2000000000"), false);
    EXPECT_EQ(big.substr(0, 11), "HELLO WORLD");
    EXPECT_LT(big.size(), 1000u);
    EXPECT_EQ(streamData(makePdf("-5"), false).substr(0, 11), "HELLO WORLD");
}
