// Pattern and shading fills, traced through the recording device: tiling cells, shading
// patterns, the sh operator and the subdivision of each shading type.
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

// A DeviceGray ramp from 0 to 1, linear in t; kGrayFlat is 0.5 for every t.
const char* kGrayRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const char* kGrayFlat = "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>";

// sh of shading object 6.
ContentRun runSh(const std::string& shading, bool deviceFills = false) {
    // The shading is object 6 under the name /Sh. recordState off keeps state lines out of the
    // trace, and deviceFills makes the recording device take the shading whole instead of
    // receiving fills.
    ContentOptions opt;
    opt.resources = "<< /Shading << /Sh 6 0 R >> >>";
    opt.objects = {shading};
    opt.recordState = false;
    opt.setup = [deviceFills](gfxtest::RecordingDevice& d) { d.shadings = deviceFills; };
    return runContent("/Sh sh", opt);
}

// Each case counts the DeviceGray fills that sh produces; a fills value of 0 would check only the
// shadingfill markers.
TEST(InterpreterShadings, FillCountsPerType) {
    struct Case {
        std::string shading;
        size_t fills;
    };
    const Case cases[] = {
        // Equal colours: still four regions (wide intervals are always bisected).
        {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function " +
             std::string(kGrayFlat) + " >>",
         4},
        {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function " +
             std::string(kGrayRamp) + " >>",
         256},
        // Unequal centres, not enclosed: painted (the fractions are computed in double).
        {"<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 50 5 80 50 10] /Function " +
             std::string(kGrayRamp) + " >>",
         256},
    };
    for (const Case& c : cases) {
        ContentRun run = runSh(c.shading);
        if (c.fills) {
            EXPECT_EQ(countOf(run.trace, "fill DeviceGray"), c.fills) << c.shading;
        }
        // Every run brackets its fills with "shadingfill 1" before them and "shadingfill 0" after.
        EXPECT_NE(run.trace.find("shadingfill 1"), std::string::npos) << c.shading;
        EXPECT_NE(run.trace.find("shadingfill 0"), std::string::npos) << c.shading;
    }
}

// A constant 0.5 over the domain 0..10 by 0..10 is split once into four 5 by 5 quadrants; the
// checked path is the first quadrant.
TEST(InterpreterShadings, FunctionShadingSplitsOnceForEqualCorners) {
    ContentOptions opt;
    opt.resources = "<< /Shading << /Sh 6 0 R >> >>";
    opt.objects = {
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 10 0 10] /Function 7 0 "
        "R >>",
        streamObj("/FunctionType 4 /Domain [0 10 0 10] /Range [0 1]", "{pop pop 0.5}")};
    opt.recordState = false;
    ContentRun run = runContent("/Sh sh", opt);
    EXPECT_EQ(countOf(run.trace, "fill DeviceGray(0.5)"), 4u) << run.trace;
    EXPECT_NE(run.trace.find("M 0 0 L 5 0 L 5 5 L 0 5 L 0 0 Z"), std::string::npos);
}

TEST(InterpreterShadings, RadialConcentricExtendedCoversTheClipBox) {
    // The circles are centred at 50, 50 with radii 10 and 30. "M 80 50" is 50 + 30, where the
    // larger circle starts inside the clip-box path, in the end colour 1.
    ContentRun run = runSh(
        "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 10 50 50 "
        "30] /Extend [true true] /Function " +
        std::string(kGrayRamp) + " >>");
    // The larger circle's extension: the clip box and the circle in one path.
    EXPECT_NE(run.trace.find("fill DeviceGray(1) ctm=[1 0 0 -1 0 100] M 0 0 L 0 100 L 100 100 "
                             "L 100 0 L 0 0 Z M 80 50"),
              std::string::npos)
        << run.trace;
    // The smaller one, in the start colour.
    EXPECT_NE(run.trace.find("fill DeviceGray(0) ctm=[1 0 0 -1 0 100] M 60 50"), std::string::npos);
}

// Domain [1 0] makes the start circle, of radius 0 at the centre, take the function's value at t =
// 1, so it is filled in colour 1 from "M 50 50".
TEST(InterpreterShadings, ReversedDomainStaysInside) {
    ContentRun run = runSh(
        "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 30] "
        "/Domain [1 0] /Extend [true true] /Function " +
        std::string(kGrayRamp) + " >>");
    EXPECT_NE(run.trace.find("fill DeviceGray(1) ctm=[1 0 0 -1 0 100] M 50 50"), std::string::npos)
        << run.trace;
    EXPECT_EQ(run.trace.find("nan"), std::string::npos);
}

TEST(InterpreterShadings, DeviceFillsAndMeshes) {
    const std::string axial =
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
        "/Function " +
        std::string(kGrayRamp) + " >>";
    // With device shadings, the whole axial shading is one device call between the markers, with
    // no fills at all.
    EXPECT_EQ(runSh(axial, true).trace,
              "shadingfill 1\nshading axial ctm=[1 0 0 -1 0 100]\nshadingfill 0\n");
    // A free-form triangle mesh of one flat triangle: one fill.
    std::string data;
    // Four bytes per vertex. The Decode maps 0..255 to 0..100, so the vertices are (0, 0), (100,
    // 0) and (0, 100), and gray 128 decodes to 128/255 = 0.50196, printed as 0.502.
    for (int v = 0; v < 3; ++v) {
        data += '\0';                                 // flag
        data += static_cast<char>(v == 1 ? 255 : 0);  // x
        data += static_cast<char>(v == 2 ? 255 : 0);  // y
        data += static_cast<char>(128);               // gray
    }
    ContentRun mesh =
        runSh(streamObj("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate "
                        "8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 "
                        "0 1]",
                        data));
    EXPECT_EQ(countOf(mesh.trace, "fill DeviceGray(0.502)"), 1u) << mesh.trace;
}

TEST(InterpreterShadings, PatchMeshWithFunctionUsesItsColours) {
    // One Coons patch (type 6) whose corners hold t = 0 and t = 0.02: the fills take the
    // function's colours (white down to 0.98), not the parameter as a colour.
    std::string data = std::string(1, '\0');
    const int pts[12][2] = {{0, 0},     {0, 33},   {0, 66},   {0, 100}, {33, 100}, {66, 100},
                            {100, 100}, {100, 66}, {100, 33}, {100, 0}, {66, 0},   {33, 0}};
    for (const auto& p : pts) {
        // Integer scaling to 8 bits: 33 becomes 84, which decodes back to about 32.94; 100 becomes
        // 255.
        data += static_cast<char>(p[0] * 255 / 100);
        data += static_cast<char>(p[1] * 255 / 100);
    }
    // The value 5 decodes to 5/255, about 0.0196. Through C0 1 and C1 0 that gives about 0.98, the
    // darkest fill checked.
    for (int t : {0, 0, 5, 5}) data += static_cast<char>(t);
    ContentRun run =
        runSh(streamObj("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 "
                        "1] /Function " +
                            std::string("<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"),
                        data));
    EXPECT_NE(run.trace.find("fill DeviceGray(1)"), std::string::npos) << run.trace;
    EXPECT_NE(run.trace.find("fill DeviceGray(0.98"), std::string::npos) << run.trace;
    // The count of fills is checked exactly.
    EXPECT_EQ(countOf(run.trace, "fill DeviceGray"), 64u);
}

// A fill of the rectangle 10 10 30 30 with pattern object 6.
ContentRun runPattern(const std::string& pattern, const std::string& content = "",
                      bool deviceTiles = false, const std::vector<std::string>& more = {}) {
    // The pattern is object 6 as /P. Extra objects become 7 and up. /PRGB is a pattern space over
    // DeviceRGB for uncoloured patterns. The default content fills x and y from 10 to 30.
    ContentOptions opt;
    opt.resources = "<< /Pattern << /P 6 0 R >> /ColorSpace << /PRGB [/Pattern /DeviceRGB] >> >>";
    opt.objects = {pattern};
    opt.objects.insert(opt.objects.end(), more.begin(), more.end());
    opt.recordState = false;
    opt.setup = [deviceTiles](gfxtest::RecordingDevice& d) { d.tiling = deviceTiles; };
    return runContent(content.empty() ? "/Pattern cs /P scn 10 10 20 20 re f" : content, opt);
}

// A coloured tiling pattern with empty resources; the default cell strokes one diagonal line.
std::string tiling(const std::string& entries, const std::string& cell = "0 0 m 1 1 l S") {
    return streamObj("/PatternType 1 /PaintType 1 /TilingType 1 /Resources << >> " + entries, cell);
}

TEST(InterpreterPatterns, TilingCells) {
    // The rectangle 10..30 meets the cells 0..3 in each direction (the edge cells touch it).
    const std::string p = tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10");
    ContentRun run = runPattern(p);
    // Four cells in each direction give 16 cell strokes. The checked cell has its origin at user
    // 20, 10, which the page CTM flips to the device box 20 80 30 90.
    EXPECT_EQ(countOf(run.trace, "stroke"), 16u) << run.trace;
    EXPECT_NE(run.trace.find("clip box=20 80 30 90 M 0 0 L 10 0 L 10 10 L 0 10 L 0 0 Z\n"
                             "stroke DeviceGray(0) w=0 ctm=[1 0 0 -1 20 90] M 0 0 L 1 1\n"),
              std::string::npos);
    EXPECT_EQ(runPattern(p, "", true).trace,
              "clip box=10 70 30 90 M 10 10 L 30 10 L 30 30 L 10 30 L 10 10 Z\n"
              "tiling paint=1 m=1 0 0 1 0 0 box=0 0 10 10 cols=0..4 rows=0..4 step=10,10 "
              "ctm=[1 0 0 -1 0 100]\n");
}

// No case may stroke a cell or put a NaN into the trace.
TEST(InterpreterPatterns, UnusableTilingDrawsNothing) {
    const char* entries[] = {
        "/BBox [0 0 10 10] /XStep 0 /YStep 10",
        "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0 0 0 0 0 0]",
        // About 4 × 10^8 cells: over the cap.
        "/BBox [0 0 0.001 0.001] /XStep 0.001 /YStep 0.001",
    };
    for (const char* e : entries) {
        ContentRun run = runPattern(tiling(e));
        EXPECT_EQ(countOf(run.trace, "stroke"), 0u) << e << "\n" << run.trace.substr(0, 300);
        EXPECT_EQ(run.trace.find("nan"), std::string::npos) << e;
    }
    // A singular current matrix.
    ContentRun singular = runPattern(tiling("/BBox [0 0 10 10] /XStep 10 /YStep 10"),
                                     "0 0 0 0 0 0 cm /Pattern cs /P scn 10 10 20 20 re f");
    EXPECT_EQ(countOf(singular.trace, "stroke"), 0u);
}

// The cell fills with P itself before its own line.
TEST(InterpreterPatterns, PatternUsingItselfTerminates) {
    const std::string p = tiling(
        "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << /Pattern "
        "<< /P 6 0 R >> >>",
        "/Pattern cs /P scn 0 0 10 10 re f 0 0 m 1 1 l S");
    ContentRun run = runPattern(p);
    // Still exactly 16 strokes, one per outer cell, so the nested use of the pattern adds none.
    EXPECT_EQ(countOf(run.trace, "stroke"), 16u) << run.trace;
}

TEST(InterpreterPatterns, UncolouredAndShadingPatterns) {
    const std::string p = streamObj(
        "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] "
        "/XStep 10 /YStep 10",
        "0 0 m 1 1 l S");
    // An uncoloured cell takes its colour from the scn operands in the underlying DeviceRGB.
    ContentRun run = runPattern(p, "/PRGB cs 1 0 0 /P scn 10 10 20 20 re f");
    EXPECT_NE(run.trace.find("stroke DeviceRGB(1 0 0)"), std::string::npos) << run.trace;
    // Without an underlying space: DeviceGray and the colours kept.
    ContentRun gray = runPattern(p);
    EXPECT_NE(gray.trace.find("stroke DeviceGray(0)"), std::string::npos) << gray.trace;
    // A shading pattern paints its Background; sh does not.
    const std::string shading =
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Background [0.25] "
        "/Coords [0 0 100 0] /Function " +
        std::string(kGrayFlat) + " >>";
    // The shading pattern refers to the shading as object 7, passed as an extra object.
    ContentRun sp = runPattern("<< /PatternType 2 /Shading 7 0 R >>", "", false, {shading});
    EXPECT_NE(sp.trace.find("fill DeviceGray(0.25)"), std::string::npos) << sp.trace;
    // The same shading drawn by sh leaves its Background unpainted.
    EXPECT_EQ(runSh(shading).trace.find("fill DeviceGray(0.25)"), std::string::npos);
}

}  // namespace
