// Helpers for the graphics-model tests: objects parsed from PDF text (direct ones without a
// table, or numbered ones inside a small document so that references and streams resolve)
// and a capture of diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reader/DocTestSupport.h"
#include "reader/StreamTestUtil.h"

namespace gfxtest {

using testutil::DiagCapture;

// A stream object's text: the dictionary entries, the Length and the data.
inline std::string streamText(const std::string& dictEntries, const std::string& data) {
    return "<< " + dictEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

// A document whose objects 4, 5, ... are the given bodies (1 to 3 are a one-page tree).
class TestDoc {
public:
    explicit TestDoc(const std::vector<std::string>& bodies) {
        std::vector<std::string> objects = doctest::simpleObjects();
        objects.insert(objects.end(), bodies.begin(), bodies.end());
        doc = doctest::openBytes(dir, doctest::makePdf(objects));
        EXPECT_TRUE(doc->isOk());
    }
    // Object num, fetched (owned by the holder).
    std::unique_ptr<ScopedObject> obj(int num) { return doctest::fetch(*doc, num); }
    XrefTable* xref() const { return doc->xref(); }
    // A direct object parsed from text whose references resolve through this document.
    std::unique_ptr<ScopedObject> parse(const std::string& text) {
        return doctest::parse(text, doc->xref());
    }

private:
    doctest::TempDir dir;
    std::unique_ptr<PdfDocument> doc;
};

// A direct object parsed from text (no references).
inline std::unique_ptr<ScopedObject> parse(const std::string& text) {
    return doctest::parse(text);
}

}  // namespace gfxtest
