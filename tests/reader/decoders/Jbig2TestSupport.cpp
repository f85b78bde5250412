/*
 * Finds a PDF's image streams that use one given filter. qpdf dumps the PDF as JSON, with each
 * stream's still-encoded data written to its own file, and the embedded Python script prints one
 * line per matching stream: data file, globals file or "-", width and height. The C++ side parses
 * those lines and loads the files into PdfJbig2Stream values.
 */
#include "Jbig2TestSupport.h"

#include <sstream>

namespace jbig2test {

namespace {

// Prints "datafile globalsfile width height" for each image stream of qpdf's JSON whose only
// filter is the one named.
const char* kFindStreams = R"PY(
import json, sys
objs = json.load(open(sys.argv[1]))["qpdf"][1]
for key, v in objs.items():
    s = v.get("stream") if isinstance(v, dict) else None
    if not s: continue
    d = s["dict"]
    f = d.get("/Filter")
    if f != sys.argv[2] and f != [sys.argv[2]]: continue
    parms = d.get("/DecodeParms") or {}
    if isinstance(parms, list): parms = parms[0] or {}
    g = parms.get("/JBIG2Globals", "")
    gfile = "-"
    if g:
        gfile = objs["obj:" + g]["stream"]["datafile"]
    print(s["datafile"], gfile, d.get("/Width", 0), d.get("/Height", 0))
)PY";

}  // namespace

std::vector<PdfJbig2Stream> extractJbig2Streams(const std::string& pdfPath) {
    return extractImageStreams(pdfPath, "/JBIG2Decode");
}

std::vector<PdfJbig2Stream> extractImageStreams(const std::string& pdfPath,
                                                const std::string& filter) {
    testutil::TempDir dir;
    testutil::writeFile(dir.file("find.py"), kFindStreams);
    // --decode-level=none keeps stream data as stored, so the files hold the raw JBIG2 or other
    // encoded bytes.
    int rc = testutil::run("qpdf --json=2 --json-stream-data=file --json-stream-prefix=" +
                           dir.file("s") + " --decode-level=none '" + pdfPath + "' " +
                           dir.file("out.json") + " > /dev/null 2>&1");
    // Besides 0, the wait status for qpdf exit code 3 (finished with warnings) is accepted.
    EXPECT_TRUE(rc == 0 || rc == 3 * 256) << "qpdf failed on " << pdfPath;
    testutil::run("python3 " + dir.file("find.py") + " " + dir.file("out.json") + " " + filter +
                  " > " + dir.file("list.txt"));
    std::vector<PdfJbig2Stream> result;
    std::istringstream list(testutil::readFile(dir.file("list.txt")));
    std::string dataFile, globalsFile;
    // Reused for every line; each field is overwritten before the push_back copies it.
    PdfJbig2Stream s;
    while (list >> dataFile >> globalsFile >> s.width >> s.height) {
        s.data = testutil::readFile(dataFile);
        // "-" is the script's marker for a stream without /JBIG2Globals.
        s.globals = globalsFile == "-" ? "" : testutil::readFile(globalsFile);
        result.push_back(s);
    }
    return result;
}

}  // namespace jbig2test
