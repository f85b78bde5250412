// Runs a content stream on a one-page document (MediaBox 0 0 100 100, 72 dpi, so the page CTM
// is 1 0 0 -1 0 100) through PageContentRunner with a RecordingDevice.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/DocTestSupport.h"
#include "reader/StreamTestUtil.h"
#include "reader/graphics/PageContentRunner.h"
#include "reader/graphics/RecordingDevice.h"

namespace gfxtest {

struct ContentRun {
    std::string trace;
    std::vector<std::string> diags;  // the messages reported, in order
    int64_t work = 0;
    bool has(const std::string& msg) const {
        for (const auto& d : diags)
            if (d == msg) return true;
        return false;
    }
};

struct ContentOptions {
    std::string resources = "<< >>";
    // Objects 6, 7, ... of the document.
    std::vector<std::string> objects;
    int64_t budget = 0;
    std::function<void(RecordingDevice&)> setup;
    bool recordState = true;
    // Overrides the page's /Contents entry (object 5 is still the content stream).
    std::string contentsEntry = "5 0 R";
    // Further catalog entries.
    std::string catalogExtra;
    // Drawn to instead of the recording device (the trace then stays empty).
    GraphicsDevice* device = nullptr;
};

inline ContentRun runContent(const std::string& content, const ContentOptions& opt = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + opt.catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R /Contents " +
            opt.contentsEntry + " >>",
        opt.resources,
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    objects.insert(objects.end(), opt.objects.begin(), opt.objects.end());
    doctest::TempDir dir;
    std::unique_ptr<PdfDocument> doc = doctest::openBytes(dir, doctest::makePdf(objects));
    ContentRun out;
    testutil::DiagCapture diags;
    {
        RecordingDevice device;
        device.recordState = opt.recordState;
        if (opt.setup) opt.setup(device);
        PageContentRunner runner(doc.get(), 1, 72);
        out.work = runner.run(opt.device ? opt.device : &device, opt.budget);
        out.trace = device.trace;
    }
    for (const auto& d : diags.list) out.diags.push_back(d.msg);
    return out;
}

// One row of a trace table: the content, the whole expected trace, and a diagnostic that must
// be reported ("" when the run must report nothing).
struct TraceCase {
    const char* content;
    const char* trace;
    const char* message = "";
};

inline void checkTraces(const TraceCase* cases, size_t n, const ContentOptions& opt = {}) {
    for (size_t i = 0; i < n; ++i) {
        const TraceCase& c = cases[i];
        auto run = runContent(c.content, opt);
        EXPECT_EQ(run.trace, c.trace) << c.content;
        if (*c.message)
            EXPECT_TRUE(run.has(c.message)) << c.content;
        else
            EXPECT_TRUE(run.diags.empty()) << c.content << ": " << run.diags.front();
    }
}

}  // namespace gfxtest
