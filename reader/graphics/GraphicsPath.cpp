/*
 * Builds the current path as subpaths of three parallel arrays: x, y, and a flag that is 1 for a
 * Bezier control point and 0 for a point on the curve. A move only records a pending start point.
 * The subpath is created when the first line or curve arrives, or when close runs, so a run of
 * moves leaves no subpaths. After a subpath is closed, the next segment starts a new subpath at
 * that subpath's last point.
 */
#include "reader/graphics/GraphicsPath.h"

GraphicsSubpath::GraphicsSubpath(double x, double y) {
    xs.reserve(16);
    ys.reserve(16);
    curve.reserve(16);
    xs.push_back(x);
    ys.push_back(y);
    // The start point is on the curve.
    curve.push_back(0);
}

void GraphicsSubpath::lineTo(double x, double y) {
    xs.push_back(x);
    ys.push_back(y);
    curve.push_back(0);
}

void GraphicsSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    xs.insert(xs.end(), {x1, x2, x3});
    ys.insert(ys.end(), {y1, y2, y3});
    // A curve adds two control points and then its on-curve end point.
    curve.insert(curve.end(), {1, 1, 0});
}

void GraphicsSubpath::close() {
    // Only adds the line if the end point differs from the start, so a close on a subpath that
    // already returned to its start adds no point.
    if (xs.back() != xs.front() || ys.back() != ys.front()) lineTo(xs.front(), ys.front());
    closed = true;
}

void GraphicsPath::moveTo(double x, double y) {
    justMoved = true;
    firstX = x;
    firstY = y;
}

void GraphicsPath::startSegment() {
    if (justMoved) {
        subpaths.push_back(std::make_unique<GraphicsSubpath>(firstX, firstY));
    } else if (!subpaths.empty() && subpaths.back()->isClosed()) {
        const GraphicsSubpath& last = *subpaths.back();
        subpaths.push_back(std::make_unique<GraphicsSubpath>(last.lastX(), last.lastY()));
    }
    justMoved = false;
}

void GraphicsPath::lineTo(double x, double y) {
    startSegment();
    // With neither a pending move nor a subpath, the segment is dropped.
    if (subpaths.empty()) return;  // no current point: callers check first
    subpaths.back()->lineTo(x, y);
}

void GraphicsPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    startSegment();
    if (subpaths.empty()) return;
    subpaths.back()->curveTo(x1, y1, x2, y2, x3, y3);
}

void GraphicsPath::close() {
    if (justMoved) {
        subpaths.push_back(std::make_unique<GraphicsSubpath>(firstX, firstY));
        justMoved = false;
    }
    if (subpaths.empty()) return;
    subpaths.back()->close();
}

std::unique_ptr<GraphicsPath> GraphicsPath::copy() const {
    auto out = std::make_unique<GraphicsPath>();
    out->justMoved = justMoved;
    out->firstX = firstX;
    out->firstY = firstY;
    out->subpaths.reserve(subpaths.size());
    // Each subpath is copied, so the copy shares nothing with this path.
    for (const auto& sp : subpaths) out->subpaths.push_back(std::make_unique<GraphicsSubpath>(*sp));
    return out;
}

size_t GraphicsPath::pointCount() const {
    size_t n = 0;
    for (const auto& sp : subpaths) n += sp->pointCount();
    return n;
}
