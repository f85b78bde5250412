// A destination inside a document: a page (by number or reference) and a view.
#pragma once

#include <cstdint>
#include <memory>

#include "reader/ByteString.h"
#include "reader/PdfObject.h"

class PdfArray;

enum class DestKind : int { XYZ = 0, Fit = 1, FitH = 2, FitV = 3, FitR = 4, FitB = 5, FitBH = 6,
                            FitBV = 7 };

class PdfDestination {
public:
    explicit PdfDestination(const PdfArray* array);

    bool isOk() const { return ok_; }
    DestKind kind() const { return kind_; }
    bool isPageRef() const { return pageIsRef_; }
    int64_t pageNumber() const { return pageNum_; }  // 1-based, when not by reference
    ObjectRef pageRef() const { return pageRef_; }
    double left() const { return left_; }
    double bottom() const { return bottom_; }
    double right() const { return right_; }
    double top() const { return top_; }
    double zoom() const { return zoom_; }
    bool changeLeft() const { return changeLeft_; }
    bool changeTop() const { return changeTop_; }
    bool changeZoom() const { return changeZoom_; }

    // Reads the destination value of a GoTo or GoToR action: a name or a string becomes the
    // named destination, an array a destination (dropped when not OK); anything else reports.
    static void readValue(const PdfObject& value, std::unique_ptr<PdfDestination>* dest,
                          std::unique_ptr<ByteString>* namedDest);

private:
    bool readPosition(const PdfArray* array, int index, double* value, bool* changeFlag);
    bool readFitParam(const PdfArray* array, double* value, bool* changeFlag);

    DestKind kind_ = DestKind::XYZ;
    bool pageIsRef_ = false;
    int64_t pageNum_ = 0;
    ObjectRef pageRef_ = {0, 0};
    double left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, zoom_ = 0;
    bool changeLeft_ = false, changeTop_ = false, changeZoom_ = false;
    bool ok_ = false;
};
