/*
 * Computes a page-tree node's boxes, rotation and resources from its own dictionary on top of its
 * parent's values, so each level starts from the one above. MediaBox, CropBox, Rotate and
 * Resources are inherited. BleedBox, TrimBox and ArtBox start from this node's CropBox, and the
 * other objects come only from this node.
 */
#include "reader/PageAttributes.h"

#include <utility>

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"

PageAttributes::PageAttributes() {
    mediaBox_ = {0, 0, 50, 50};
    cropBox_ = bleedBox_ = trimBox_ = artBox_ = mediaBox_;
    for (PdfObject* o : {&lastModified_, &boxColorInfo_, &group_, &metadata_, &pieceInfo_,
                         &separationInfo_, &resources_})
        o->makeNull();
}

PageAttributes::PageAttributes(const PageAttributes* parent, const PdfDict* dict) {
    // Only MediaBox, CropBox with its flag, Rotate and Resources come from the parent; a root gets
    // 612 by 792 unless its dictionary sets a MediaBox.
    if (parent) {
        mediaBox_ = parent->mediaBox_;
        cropBox_ = parent->cropBox_;
        haveCropBox_ = parent->haveCropBox_;
        rotate_ = parent->rotate_;
        parent->resources_.copyTo(&resources_);
    } else {
        mediaBox_ = {0, 0, 612, 792};
        resources_.makeNull();
    }
    loadRectEntry(dict, "MediaBox", &mediaBox_);
    if (loadRectEntry(dict, "CropBox", &cropBox_)) haveCropBox_ = true;
    // With no CropBox anywhere up the tree, the CropBox follows this node's MediaBox, which may
    // just have been read.
    if (!haveCropBox_) cropBox_ = mediaBox_;
    bleedBox_ = trimBox_ = artBox_ = cropBox_;
    loadRectEntry(dict, "BleedBox", &bleedBox_);
    loadRectEntry(dict, "TrimBox", &trimBox_);
    loadRectEntry(dict, "ArtBox", &artBox_);
    ScopedObject rotate;
    dict->find("Rotate", rotate.get());
    // A Rotate that is not an integer keeps the inherited angle.
    if (rotate->isInt()) rotate_ = normalizeRotation(rotate->getInt());
    dict->find("LastModified", &lastModified_);
    dict->find("BoxColorInfo", &boxColorInfo_);
    dict->find("Group", &group_);
    dict->find("Metadata", &metadata_);
    dict->find("PieceInfo", &pieceInfo_);
    dict->find("SeparationInfo", &separationInfo_);
    ScopedObject resources;
    dict->find("Resources", resources.get());
    if (resources->isDict()) {
        resources_.release();
        resources_ = resources.take();
    }
}

PageAttributes::~PageAttributes() {
    for (PdfObject* o : {&lastModified_, &boxColorInfo_, &group_, &metadata_, &pieceInfo_,
                         &separationInfo_, &resources_})
        o->release();
}

int PageAttributes::normalizeRotation(int32_t rotate) {
    // % keeps the sign of rotate, so a negative remainder is moved up: -90 gives 270, and 450
    // gives 90.
    int r = rotate % 360;
    return r < 0 ? r + 360 : r;
}

bool PageAttributes::loadRectEntry(const PdfDict* dict, const char* key, PdfRect* box) {
    ScopedObject entry;
    dict->find(key, entry.get());
    if (!entry->isArray() || entry->getArray()->length() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        ScopedObject n;
        entry->getArray()->get(i, n.get());
        if (!n->isNum()) return false;
        v[i] = n->getNum();
    }
    // Corners may come in either order, so [612 792 0 0] is stored as 0 0 612 792. A wrong length
    // or a non-number returns false before box is written.
    if (v[0] > v[2]) std::swap(v[0], v[2]);
    if (v[1] > v[3]) std::swap(v[1], v[3]);
    *box = {v[0], v[1], v[2], v[3]};
    return true;
}

void PageAttributes::limitBoxesToMediaBox() {
    cropBox_.limitTo(mediaBox_);
    bleedBox_.limitTo(mediaBox_);
    trimBox_.limitTo(mediaBox_);
    artBox_.limitTo(mediaBox_);
}

PdfDict* PageAttributes::resourceDict() const {
    return resources_.isDict() ? resources_.getDict() : nullptr;
}
