/*
 * Builds the path point by point: moveTo opens a subpath, lineTo and curveTo extend it and close
 * ends it, and each step reserves room through grow before adding anything. The flags mark each
 * subpath's first and last points, and start_ indexes the open subpath, equalling length() when
 * none is open.
 */
#include "reader/graphics/RasterPath.h"

bool RasterPath::grow(size_t n) {
    size_t needed = points_.size() + n;
    // Testing n alone first keeps a huge n from wrapping the sum below the limit.
    if (n > kMaxPoints || needed > kMaxPoints) return false;
    if (capacity_ >= needed) return true;
    size_t capacity = capacity_ == 0 ? 32 : capacity_;
    while (capacity < needed) capacity *= 2;
    points_.reserve(capacity);
    flags_.reserve(capacity);
    capacity_ = capacity;
    return true;
}

void RasterPath::append(double x, double y, uint8_t flags) {
    points_.push_back({x, y});
    flags_.push_back(flags);
}

RasterPathStatus RasterPath::moveTo(double x, double y) {
    // A moveTo straight after a one-point subpath is refused, leaving that point open.
    if (hasCurrentPoint() && start_ == points_.size() - 1) return kRasterPathLonePoint;
    if (!grow(1)) return kRasterPathTooLong;
    start_ = points_.size();
    append(x, y, kRasterPathFirst | kRasterPathLast);
    return kRasterPathOk;
}

RasterPathStatus RasterPath::lineTo(double x, double y) {
    if (!hasCurrentPoint()) return kRasterPathNoCurrentPoint;
    if (!grow(1)) return kRasterPathTooLong;
    // The previous end point drops its Last flag, so only the newest point carries it.
    flags_.back() &= static_cast<uint8_t>(~kRasterPathLast);
    append(x, y, kRasterPathLast);
    return kRasterPathOk;
}

RasterPathStatus RasterPath::curveTo(double x1, double y1, double x2, double y2, double x3,
                                     double y3) {
    if (!hasCurrentPoint()) return kRasterPathNoCurrentPoint;
    if (!grow(3)) return kRasterPathTooLong;
    flags_.back() &= static_cast<uint8_t>(~kRasterPathLast);
    append(x1, y1, kRasterPathCurve);
    append(x2, y2, kRasterPathCurve);
    append(x3, y3, kRasterPathLast);
    return kRasterPathOk;
}

RasterPathStatus RasterPath::close(bool force) {
    if (!hasCurrentPoint()) return kRasterPathNoCurrentPoint;
    const RasterPoint first = points_[start_];
    const RasterPoint last = points_.back();
    if (force || start_ == points_.size() - 1 || last.x != first.x || last.y != first.y) {
        RasterPathStatus status = lineTo(first.x, first.y);
        if (status != kRasterPathOk) return status;
    }
    flags_[start_] |= kRasterPathClosed;
    flags_.back() |= kRasterPathClosed;
    // No subpath is open afterwards, so lineTo and curveTo fail until the next moveTo.
    start_ = points_.size();
    return kRasterPathOk;
}

bool RasterPath::currentPoint(double* x, double* y) const {
    if (!hasCurrentPoint()) return false;
    *x = points_.back().x;
    *y = points_.back().y;
    return true;
}
