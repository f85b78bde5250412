// A page's boxes, rotation and resources, with the inheritable ones taken from the page-tree
// nodes above it.
#pragma once

#include "reader/PdfObject.h"
#include "reader/PdfRect.h"

class PdfDict;

class PageAttributes {
public:
    // The attributes of an empty page: every box 0 0 50 50, no CropBox, Rotate 0, no objects.
    PageAttributes();
    // The attributes of a page-tree node or page: inherited from parent (null for the root)
    // and read from dict.
    PageAttributes(const PageAttributes* parent, const PdfDict* dict);
    ~PageAttributes();  // releases the objects
    PageAttributes(const PageAttributes&) = delete;
    PageAttributes& operator=(const PageAttributes&) = delete;

    // Reads the box entry key of dict into box; true when the box was taken.
    static bool loadRectEntry(const PdfDict* dict, const char* key, PdfRect* box);
    // Clips CropBox, BleedBox, TrimBox and ArtBox to the MediaBox.
    void limitBoxesToMediaBox();

    const PdfRect& mediaBox() const { return mediaBox_; }
    const PdfRect& cropBox() const { return cropBox_; }
    bool hasCropBox() const { return haveCropBox_; }
    const PdfRect& bleedBox() const { return bleedBox_; }
    const PdfRect& trimBox() const { return trimBox_; }
    const PdfRect& artBox() const { return artBox_; }
    int rotate() const { return rotate_; }  // 0..359
    const PdfObject& lastModified() const { return lastModified_; }
    const PdfObject& boxColorInfo() const { return boxColorInfo_; }
    const PdfObject& group() const { return group_; }
    const PdfObject& metadata() const { return metadata_; }
    const PdfObject& pieceInfo() const { return pieceInfo_; }
    const PdfObject& separationInfo() const { return separationInfo_; }
    const PdfObject& resources() const { return resources_; }
    // The Resources dictionary; null when there is none.
    PdfDict* resourceDict() const;

    // Brings any rotation into 0..359.
    static int normalizeRotation(int32_t rotate);

private:
    PdfRect mediaBox_, cropBox_;
    bool haveCropBox_ = false;
    PdfRect bleedBox_, trimBox_, artBox_;
    int rotate_ = 0;
    PdfObject lastModified_, boxColorInfo_, group_, metadata_, pieceInfo_, separationInfo_,
        resources_;
};
