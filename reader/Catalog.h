// The document catalog: the page tree (every page loaded at open through the document), the
// catalog's entries that other parts read, the base URI and the embedded files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/ByteString.h"
#include "reader/PageAttributes.h"
#include "reader/PdfObject.h"

class PdfDocument;
class PdfPage;
class XrefTable;

// One node of the page tree as far as it is loaded.
struct PageTreeEntry {
    ObjectRef ref = {-1, -1};
    int32_t count = 1;              // the node's /Count, 1 for a leaf
    PageTreeEntry* parent = nullptr;
    bool kidsLoaded = false;
    std::vector<std::unique_ptr<PageTreeEntry>> kids;
    std::vector<int64_t> before;     // pages in the kids before each kid
    std::vector<int64_t> reach;      // running maximum of before + count over the kids
    std::unique_ptr<PageAttributes> attrs;  // inner nodes, once loaded
    ScopedObject direct;  // a page dictionary written directly in its parent's /Kids
};

// A file attached to the document (name as Unicode values, the embedded file stream's Ref).
struct AttachedFile {
    std::vector<uint32_t> name;
    PdfObject ref;
};

class Catalog {
public:
    // Page-tree nodes deeper than this give empty pages.
    static constexpr int kMaxTreeDepth = 256;

    // Reads the catalog of doc; mode 1 skips the embedded-file list. isOk() tells success.
    Catalog(PdfDocument* doc, int mode);
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    bool isOk() const { return ok_; }
    int32_t numPages() const { return numPages_; }
    // Page n (1-based), loaded on first use; null outside 1..numPages.
    PdfPage* pageAt(int32_t n);
    // The reference of page n, loading the page on first use; null outside 1..numPages.
    // An empty page that stands in for a node that could not be read has {-1, -1}.
    const ObjectRef* pageRefAt(int32_t n);
    // The page-tree nodes above page n, nearest first (its /Parent chain as loaded, free of
    // loops); empty outside 1..numPages.
    std::vector<ObjectRef> pageAncestors(int32_t n);
    // The dictionary of page n when it is written directly in its parent's /Kids (it has no
    // object number: its reference is {-1, -1}); null otherwise. Loads the page on first use.
    const PdfObject* directPageDict(int32_t n);
    // The number of page-tree nodes met so far that could not be read as dictionaries.
    int32_t brokenNodeCount() const { return brokenNodes_; }

    const PdfObject& dests() const { return dests_; }
    const PdfObject& nameTreeDests() const { return nameTree_; }
    const ByteString& baseUri() const { return baseUri_; }
    const PdfObject& metadata() const { return metadata_; }
    const PdfObject& structTreeRoot() const { return structTreeRoot_; }
    const PdfObject& outlines() const { return outlines_; }
    const PdfObject& acroForm() const { return acroForm_; }
    const PdfObject& ocProperties() const { return ocProperties_; }
    const std::vector<AttachedFile>& embeddedFiles() const { return embeddedFiles_; }

    // The number of leaves below node (a resolved page-tree object whose reference is
    // nodeRef, or {-1, -1}), each node counted once and loops cut; saturates at INT32_MAX.
    int64_t countLeafPages(const PdfObject& node, ObjectRef nodeRef = {-1, -1});

private:
    bool readPageTreeRoot(const PdfDict* catalog);
    void readBaseUri(const PdfDict* catalog);
    void loadPage(int32_t n);
    void loadPageFromNode(int32_t n, int64_t index, PageTreeEntry* node, int depth);
    bool loadNodeKids(int32_t n, PageTreeEntry* node);
    void makeEmptyPage(int32_t n);
    void readEmbeddedFiles(const PdfDict* catalog);
    void walkEmbeddedFileTree(const PdfObject& root);
    void scanFileAttachments(const PdfDict* catalog);
    void addEmbeddedFile(const PdfObject& fileSpec, const PdfObject& key);

    PdfDocument* doc_;
    XrefTable* xref_;
    PageTreeEntry root_;
    std::vector<std::unique_ptr<PdfPage>> pages_;
    std::vector<ObjectRef> pageRefs_;
    std::vector<PageTreeEntry*> pageLeaves_;  // the parent node of each loaded page
    int32_t numPages_ = 0;
    PdfObject dests_, nameTree_;
    ByteString baseUri_;
    PdfObject metadata_, structTreeRoot_, outlines_, acroForm_, ocProperties_;
    std::vector<AttachedFile> embeddedFiles_;
    int32_t brokenNodes_ = 0;
    bool ok_ = true;
};
