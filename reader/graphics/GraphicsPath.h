// The current path of the graphics state: subpaths of points in user space, each point flagged
// as on the curve or as a Bezier control point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GraphicsSubpath {
  public:
    // A subpath that starts at (x, y).
    GraphicsSubpath(double x, double y);

    void lineTo(double x, double y);
    // Appends two control points and an end point.
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Appends a line back to the start unless the last point is already there; marks closed.
    void close();

    size_t pointCount() const { return xs.size(); }
    double x(size_t i) const { return xs[i]; }
    double y(size_t i) const { return ys[i]; }
    // True for a Bezier control point.
    bool isCurve(size_t i) const { return curve[i] != 0; }
    bool isClosed() const { return closed; }
    double lastX() const { return xs.back(); }
    double lastY() const { return ys.back(); }

  private:
    std::vector<double> xs, ys;
    std::vector<uint8_t> curve;
    bool closed = false;
};

class GraphicsPath {
  public:
    GraphicsPath() = default;

    // Remembers a pending start point; a run of moves keeps only the last one.
    void moveTo(double x, double y);
    // Callers make sure the path has a current point first.
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Closes the last subpath (a pending move becomes a one-point subpath first).
    void close();
    std::unique_ptr<GraphicsPath> copy() const;

    bool hasCurrentPoint() const { return justMoved || !subpaths.empty(); }
    bool hasSegments() const { return !subpaths.empty(); }
    size_t subpathCount() const { return subpaths.size(); }
    const GraphicsSubpath& subpath(size_t i) const { return *subpaths[i]; }
    const GraphicsSubpath& lastSubpath() const { return *subpaths.back(); }
    // Total number of points of every subpath.
    size_t pointCount() const;

  private:
    // Starts a subpath at the pending move or at the end of a closed last subpath.
    void startSegment();

    bool justMoved = false;
    double firstX = 0, firstY = 0;
    std::vector<std::unique_ptr<GraphicsSubpath>> subpaths;
};
