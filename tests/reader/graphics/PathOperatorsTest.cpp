// Path construction, painting and clipping operators: golden traces of the RecordingDevice.
#include <gtest/gtest.h>

#include <string>

#include "reader/graphics/InterpreterTestSupport.h"

using gfxtest::ContentOptions;
using gfxtest::runContent;

TEST(PathOperators, Traces) {
    const gfxtest::TraceCase cases[] = {
        {"10 10 l", "", "No current point in lineto"},
        {"1 2 3 4 5 6 c", "", "No current point in curveto"},
        {"1 2 3 4 v", "", "No current point in curveto1"},
        {"1 2 3 4 y", "", "No current point in curveto2"},
        {"h", "", "No current point in closepath"},
        {"0 0 m 10 10 l S", "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 10 10\n", ""},
        {"0 0 m 10 10 l s", "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 10 10 L 0 0 Z\n",
         ""},
        {"1 1 m 2 2 3 3 v f", "fill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 1 1 C 1 1 2 2 3 3\n", ""},
        {"1 1 m 2 2 3 3 y F", "fill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 1 1 C 2 2 3 3 3 3\n", ""},
        {"0 0 10 5 re f*",
         "eofill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 0 0 L 10 0 L 10 5 L 0 5 L 0 0 Z\n", ""},
        {"0 0 m 5 0 l 5 5 l B",
         "fill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 0 0 L 5 0 L 5 5\n"
         "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 5 0 L 5 5\n",
         ""},
        {"0 0 m 5 0 l 5 5 l b*",
         "eofill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 0 0 L 5 0 L 5 5 L 0 0 Z\n"
         "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 5 0 L 5 5 L 0 0 Z\n",
         ""},
        // S with no path leaves W pending for the next path end.
        {"W S 0 0 m 10 20 l n", "clip box=0 80 10 100 M 0 0 L 10 20\n", ""},
        // A move alone: the path ends, nothing is painted, W clips to the empty box.
        {"5 5 m W f", "clip box=0 0 0 0\n", ""},
        {"0 0 50 50 re W* n 0 0 m 1 1 l S",
         "eoclip box=0 50 50 100 M 0 0 L 50 0 L 50 50 L 0 50 L 0 0 Z\n"
         "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 1 1\n",
         ""},
        // re then h leaves the current point at the rectangle's start; l draws from it.
        {"0 0 100 50 re h 7 7 l S",
         "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 100 0 L 100 50 L 0 50 L 0 0 Z "
         "M 0 0 L 7 7\n",
         ""},
        // A fill in a Pattern space without a pattern paints nothing and says nothing.
        {"/Pattern cs 0 0 m 1 1 l f", "fillspace Pattern\nfillcolor Pattern()\n", ""},
    };
    gfxtest::checkTraces(cases, std::size(cases));
}

TEST(PathOperators, HiddenContentStillClosesAndEnds) {
    // Inside a hidden optional-content section b closes the path and ends it unpainted.
    ContentOptions opt;
    opt.resources = "<< /Properties << /oc1 6 0 R >> >>";
    opt.objects = {"<< /Type /OCG /Name (hidden) >>"};
    opt.catalogExtra = "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >>";
    auto run = runContent("/OC /oc1 BDC 0 0 m 5 5 l b EMC 0 0 m 1 1 l S", opt);
    EXPECT_EQ(run.trace, "stroke DeviceGray(0) w=1 ctm=[1 0 0 -1 0 100] M 0 0 L 1 1\n");
}
