// A flattened path of the raster back end, into which glyph outlines are built: points with
// per-point flags, grouped into subpaths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RasterPoint {
    double x, y;
};

// Status codes of the path operations.
enum RasterPathStatus : int32_t {
    kRasterPathOk = 0,
    kRasterPathNoCurrentPoint = 1,
    kRasterPathTooLong = 2,    // the point limit would be passed; nothing was added
    kRasterPathLonePoint = 3,  // a new subpath was refused: the current one holds one point
};

// Point flags (they combine).
enum : uint8_t {
    kRasterPathFirst = 1,
    kRasterPathLast = 2,
    kRasterPathClosed = 4,
    kRasterPathCurve = 8,  // control point of a curve
};

class RasterPath {
  public:
    // Most points a path may hold.
    static constexpr size_t kMaxPoints = size_t{1} << 24;

    // Makes room for n more points: the capacity starts at 32 and doubles until it holds them.
    // False (nothing changed) when that would pass kMaxPoints.
    bool grow(size_t n);

    RasterPathStatus moveTo(double x, double y);
    RasterPathStatus lineTo(double x, double y);
    // A cubic Bézier segment: two control points and the end point.
    RasterPathStatus curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    // Closes the current subpath, adding a line back to its first point when forced, when the
    // subpath holds one point or when its last point differs from its first.
    RasterPathStatus close(bool force);
    // The last point of the current subpath; false when there is no current point.
    bool currentPoint(double* x, double* y) const;

    size_t length() const { return points_.size(); }
    size_t capacity() const { return capacity_; }
    size_t subpathStart() const { return start_; }
    const RasterPoint& point(size_t i) const { return points_[i]; }
    uint8_t flags(size_t i) const { return flags_[i]; }

  private:
    bool hasCurrentPoint() const { return start_ < points_.size(); }
    void append(double x, double y, uint8_t flags);

    std::vector<RasterPoint> points_;
    std::vector<uint8_t> flags_;
    size_t capacity_ = 0;
    size_t start_ = 0;  // first point of the current subpath; length() when there is none
};
