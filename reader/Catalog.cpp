/*
 * Reads a document's catalog dictionary: it keeps its top-level entries, works out a base URI,
 * sets up a page tree that loads lazily, and collects embedded files. The constructor loads the
 * root object and checks the /Pages root and page count through readPageTreeRoot; if either check
 * fails, ok_ is false. Pages are loaded on demand. pageAt calls loadPage, which walks
 * PageTreeEntry nodes down from root_. Each node's kids are read once by loadNodeKids, which also
 * caches cumulative page counts so the walk can choose a kid by binary search. Embedded files come
 * from the /EmbeddedFiles name tree and from FileAttachment annotations; both walks use explicit
 * stacks and visited sets, so shared or looping references end. pages_, pageRefs_ and pageLeaves_
 * are all sized to numPages_ and indexed by page number minus one.
 */
#include "reader/Catalog.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "reader/Diagnostics.h"
#include "reader/FileUtil.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocEncoding.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "reader/XrefTable.h"

namespace {

// Packs the object number into the high 32 bits and the generation into the low 32 bits, giving
// one hashable key per reference. Casting through uint32_t stops a negative number from
// sign-extending into the other half. Example: num 5, gen 0 gives 0x0000000500000000.
uint64_t refKey(ObjectRef r) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(r.num)) << 32) |
           static_cast<uint32_t>(r.gen);
}

bool sameRef(ObjectRef a, ObjectRef b) { return a.num == b.num && a.gen == b.gen; }

// A page dictionary written directly in /Kids (a leaf: /Type /Page and no /Kids).
bool isDirectPage(const PdfObject& kid) {
    if (!kid.isDict()) return false;
    const PdfObject* type = kid.getDict()->peek("Type");
    return type && type->isName("Page") && !kid.getDict()->peek("Kids");
}

}  // namespace

// A mode of 1 skips collecting embedded files. The other entries are read whatever the mode.
Catalog::Catalog(PdfDocument* doc, int mode) : doc_(doc), xref_(doc->xref()) {
    ScopedObject catalog;
    ObjectRef root = xref_->rootRef();
    xref_->loadObject(root.num, root.gen, catalog.get());
    // Both are set to null before the early returns below, so they hold a defined null object even
    // when the catalog is rejected.
    dests_.makeNull();
    nameTree_.makeNull();
    if (!catalog->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1, "Catalog object is wrong type ({0:s})",
                    catalog->kindName());
        ok_ = false;
        return;
    }
    const PdfDict* dict = catalog->getDict();
    if (!readPageTreeRoot(dict)) {
        ok_ = false;
        return;
    }
    dict->find("Dests", &dests_);
    ScopedObject names;
    dict->find("Names", names.get());
    if (names->isDict()) {
        // Drops the null value set above before find writes the name tree into it.
        nameTree_.release();
        names->getDict()->find("Dests", &nameTree_);
    }
    dict->find("Metadata", &metadata_);
    dict->find("StructTreeRoot", &structTreeRoot_);
    dict->find("Outlines", &outlines_);
    dict->find("AcroForm", &acroForm_);
    dict->find("OCProperties", &ocProperties_);
    readBaseUri(dict);
    if (mode != 1) readEmbeddedFiles(dict);
}

Catalog::~Catalog() {
    for (PdfObject* o : {&dests_, &nameTree_, &metadata_, &structTreeRoot_, &outlines_,
                         &acroForm_, &ocProperties_})
        o->release();
    // Each attached file holds the stream reference taken in addEmbeddedFile; it is released here.
    for (AttachedFile& f : embeddedFiles_) f.ref.release();
}

// A non-empty /URI /Base string wins. Otherwise the base is a file URL built from the document's
// directory.
void Catalog::readBaseUri(const PdfDict* catalog) {
    ScopedObject uri, base;
    catalog->find("URI", uri.get());
    if (uri->isDict()) uri->getDict()->find("Base", base.get());
    if (base->isString() && base->getString()->length() > 0) {
        baseUri_ = *base->getString();
        return;
    }
    // A document with no file name gets the localhost root.
    if (doc_->fileName().length() == 0) {
        baseUri_ = ByteString("file://localhost/");
        return;
    }
    std::unique_ptr<ByteString> dir(directoryOfPath(&doc_->fileName()));
    makeAbsolutePath(dir.get());
    baseUri_ = ByteString(dir->length() > 0 && dir->at(0) == '/' ? "file://localhost"
                                                                  : "file://localhost/");
    baseUri_.appendString(*dir);
}

// ---- page tree ----

bool Catalog::readPageTreeRoot(const PdfDict* catalog) {
    ScopedObject ref, pages, count;
    // findRaw keeps the entry unresolved, so its reference can be stored in root_.ref and later
    // used for loop checks.
    catalog->findRaw("Pages", ref.get());
    if (!ref->isRef()) {
        reportError(ErrorCategory::SyntaxError, -1,
                    "Top-level pages reference is wrong type ({0:s})", ref->kindName());
        return false;
    }
    ref->resolve(xref_, pages.get());
    if (!pages->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1, "Top-level pages object is wrong type ({0:s})",
                    pages->kindName());
        return false;
    }
    pages->getDict()->find("Count", count.get());
    // A missing or non-integer /Count counts as 1 and skips the correction below, because
    // count->isInt() is false.
    int64_t n = count->isInt() ? count->getInt() : 1;
    // A count of 0, or one that more pages than the file has objects, is replaced by the
    // number of leaves.
    int64_t objects = xref_->usedSlotCount();
    // Example: /Count 0 over three leaves becomes 3. /Count 1000000 in a file with 50 used objects
    // is recounted, and if more than 50 leaves are found, loading fails.
    if (count->isInt() && (n == 0 || n > objects)) {
        n = countLeafPages(*pages, ref->getRef());
        if (n > objects) {
            reportError(ErrorCategory::SyntaxError, -1, "Invalid page count");
            return false;
        }
    }
    // A negative /Count is rejected, and numPages_ is zeroed so no page can be requested.
    if (n < 0) {
        reportError(ErrorCategory::SyntaxError, -1, "Invalid page count");
        numPages_ = 0;
        return false;
    }
    numPages_ = static_cast<int32_t>(n);
    root_.ref = ref->getRef();
    root_.count = numPages_;
    pages_.resize(static_cast<size_t>(numPages_));
    // Starts as {-1,-1} and is filled in when the walk reaches the page's leaf.
    pageRefs_.assign(static_cast<size_t>(numPages_), ObjectRef{-1, -1});
    pageLeaves_.assign(static_cast<size_t>(numPages_), nullptr);
    return true;
}

// Counts leaves with an explicit stack: each referenced node is counted once and its count
// reused wherever it is referenced again; a kid already on the path from the root counts 0.
int64_t Catalog::countLeafPages(const PdfObject& node, ObjectRef nodeRef) {
    // One node being counted. next is the index of the next kid to look at, and sum is the leaves
    // counted so far under the kids already finished. obj is a copy the frame owns.
    struct Frame {
        ScopedObject obj;
        ObjectRef ref;
        int32_t next = 0;
        int64_t sum = 0;
    };
    // Frames live on the heap so a Frame's address stays the same when the vector grows.
    std::vector<std::unique_ptr<Frame>> stack;
    // Maps a referenced node's key to its leaf count; filled when that node's frame is popped.
    std::unordered_map<uint64_t, int64_t> counted;
    // Keys of the referenced frames now on the stack. A kid found here closes a loop and counts 0.
    std::unordered_set<uint64_t> onPath;
    bool reported = false;
    auto push = [&](const PdfObject& obj, ObjectRef ref) {
        auto f = std::make_unique<Frame>();
        obj.copyTo(f->obj.get());
        f->ref = ref;
        // Direct nodes (num -1) are neither tracked on the path nor memoized, so each occurrence
        // is counted afresh.
        if (ref.num >= 0) onPath.insert(refKey(ref));
        stack.push_back(std::move(f));
    };
    push(node, nodeRef);
    int64_t result = 0;
    while (!stack.empty()) {
        Frame& f = *stack.back();
        int64_t done = -1;
        ScopedObject kids;
        // A non-dictionary counts 0. A dictionary without a Kids array is a leaf and counts 1. A
        // node whose kids are all done yields its sum.
        if (!f.obj->isDict()) {
            done = 0;
        } else if (!f.obj->getDict()->find("Kids", kids.get())->isArray()) {
            done = 1;
        } else if (f.next >= kids->getArray()->length()) {
            done = f.sum;
        } else {
            ScopedObject raw;
            kids->getArray()->getRaw(f.next++, raw.get());
            int64_t add = -1;
            if (raw->isRef()) {
                uint64_t key = refKey(raw->getRef());
                auto hit = counted.find(key);
                // Example: R with /Kids [A A], where A holds 2 leaves. The first A is pushed and
                // counted as 2; the second A hits the cache, so R totals 4. If A's kids referenced
                // R, R would be on the path and count 0.
                if (onPath.count(key)) add = 0;
                else if (hit != counted.end()) add = hit->second;
            }
            // A kid not yet known is pushed. Its total is added to this frame when it pops.
            if (add < 0) {
                ScopedObject kid;
                raw->resolve(xref_, kid.get());
                push(*kid, raw->isRef() ? raw->getRef() : ObjectRef{-1, -1});
                continue;
            }
            f.sum += add;
            // Sums are clamped at INT32_MAX so the result fits numPages_. The error is reported
            // only once per count.
            if (f.sum > INT32_MAX) {
                if (!reported) reportError(ErrorCategory::SyntaxError, -1,
                                           "Page tree contains too many pages");
                reported = true;
                f.sum = INT32_MAX;
            }
            continue;
        }
        ObjectRef ref = f.ref;
        stack.pop_back();
        if (ref.num >= 0) {
            onPath.erase(refKey(ref));
            // The count is memoized even when it is 0, so a later reference to the same node
            // reuses it.
            counted[refKey(ref)] = done;
        }
        if (stack.empty()) {
            result = done;
        } else {
            Frame& parent = *stack.back();
            parent.sum = std::min<int64_t>(parent.sum + done, INT32_MAX);
            if (parent.sum == INT32_MAX && !reported) {
                reportError(ErrorCategory::SyntaxError, -1, "Page tree contains too many pages");
                reported = true;
            }
        }
    }
    return result;
}

PdfPage* Catalog::pageAt(int32_t n) {
    // Valid pages are 1..numPages_. Every failure path of loadPage calls makeEmptyPage, so after
    // loading, the slot always holds a page object.
    if (n < 1 || n > numPages_) return nullptr;
    if (!pages_[static_cast<size_t>(n - 1)]) loadPage(n);
    return pages_[static_cast<size_t>(n - 1)].get();
}

const ObjectRef* Catalog::pageRefAt(int32_t n) {
    // The reference stays {-1,-1} when the walk never reached a leaf for the page.
    if (!pageAt(n)) return nullptr;
    return &pageRefs_[static_cast<size_t>(n - 1)];
}

// Lists the ancestors nearest first, ending with the root. The list is empty when the page has no
// leaf.
std::vector<ObjectRef> Catalog::pageAncestors(int32_t n) {
    std::vector<ObjectRef> chain;
    if (!pageAt(n)) return chain;
    PageTreeEntry* leaf = pageLeaves_[static_cast<size_t>(n - 1)];
    for (PageTreeEntry* e = leaf ? leaf->parent : nullptr; e; e = e->parent)
        chain.push_back(e->ref);
    return chain;
}

// Only pages written directly in /Kids, with no object number, return their dictionary.
const PdfObject* Catalog::directPageDict(int32_t n) {
    if (!pageAt(n)) return nullptr;
    PageTreeEntry* leaf = pageLeaves_[static_cast<size_t>(n - 1)];
    return leaf && leaf->ref.num < 0 && leaf->direct->isDict() ? leaf->direct.get() : nullptr;
}

void Catalog::makeEmptyPage(int32_t n) {
    pages_[static_cast<size_t>(n - 1)] = std::make_unique<PdfPage>(doc_, n);
}

// Converts to a zero-based index and starts at the root with depth 0.
void Catalog::loadPage(int32_t n) { loadPageFromNode(n, n - 1, &root_, 0); }

// Walks from node down to the leaf that holds page n; index counts pages below node.
void Catalog::loadPageFromNode(int32_t n, int64_t index, PageTreeEntry* node, int depth) {
    for (;; ++depth) {
        // Each node's count comes from its /Count, which can disagree with its real kids; an
        // out-of-range index therefore gives an empty page.
        if (index < 0 || index >= node->count) {
            reportError(ErrorCategory::SyntaxError, -1, "Internal error in page tree");
            makeEmptyPage(n);
            return;
        }
        if (depth > kMaxTreeDepth) {
            reportError(ErrorCategory::SyntaxError, -1, "Page tree is too deep");
            makeEmptyPage(n);
            return;
        }
        // Kids are read once and reused by later lookups.
        if (!node->kidsLoaded && !loadNodeKids(n, node)) return;
        // The first kid whose cumulative count passes the index holds the page.
        auto it = std::upper_bound(node->reach.begin(), node->reach.end(), index);
        if (it == node->reach.end()) {
            reportError(ErrorCategory::SyntaxError, -1, "Invalid page count in page tree");
            makeEmptyPage(n);
            return;
        }
        // Example: kid counts 3, 1, 5 give before [0,3,4] and reach [3,4,9]. Index 5 lands in the
        // third kid (reach 9), where it becomes index 1.
        size_t k = static_cast<size_t>(it - node->reach.begin());
        index -= node->before[k];
        node = node->kids[k].get();
    }
}

// Loads node (step 2 of the walk): returns true when it has kids to walk on; otherwise page n
// has been made (the node's own page, or an empty page for a node that cannot be read).
bool Catalog::loadNodeKids(int32_t n, PageTreeEntry* node) {
    // Compares the node against its ancestors. Direct nodes are skipped because they cannot be
    // referenced again.
    for (PageTreeEntry* a = node->parent; a && node->ref.num >= 0; a = a->parent) {
        if (sameRef(a->ref, node->ref)) {
            reportError(ErrorCategory::SyntaxError, -1, "Loop in Pages tree");
            makeEmptyPage(n);
            return false;
        }
    }
    ScopedObject obj, kids;
    // A direct node uses its stored dictionary; a referenced one is loaded by number.
    if (node->direct->isDict()) node->direct->copyTo(obj.get());
    else xref_->loadObject(node->ref.num, node->ref.gen, obj.get());
    if (!obj->isDict()) {
        reportError(ErrorCategory::SyntaxError, -1, "Page tree object is wrong type ({0:s})",
                    obj->kindName());
        ++brokenNodes_;
        makeEmptyPage(n);
        return false;
    }
    const PdfDict* dict = obj->getDict();
    // Attributes inherit from the parent's attributes; the root inherits from none.
    auto attrs = std::make_unique<PageAttributes>(node->parent ? node->parent->attrs.get()
                                                               : nullptr,
                                                  dict);
    // A node with no Kids array is the leaf for page n. Its attributes pass to the PdfPage, and an
    // unusable page is replaced by an empty one.
    if (!dict->find("Kids", kids.get())->isArray()) {
        pageRefs_[static_cast<size_t>(n - 1)] = node->ref;
        pageLeaves_[static_cast<size_t>(n - 1)] = node;
        auto page = std::make_unique<PdfPage>(doc_, n, dict, attrs.release());
        if (page->isOk()) pages_[static_cast<size_t>(n - 1)] = std::move(page);
        else makeEmptyPage(n);
        return false;
    }
    // Kept on the node so its kids can inherit from it.
    node->attrs = std::move(attrs);
    const PdfArray* array = kids->getArray();
    int64_t total = 0, reach = INT64_MIN;
    for (int32_t i = 0; i < array->length(); ++i) {
        ScopedObject raw, kid, count;
        array->getRaw(i, raw.get());
        auto entry = std::make_unique<PageTreeEntry>();
        if (isDirectPage(*raw)) {
            // A page written in place: it has no number of its own.
            raw->copyTo(entry->direct.get());
            raw->copyTo(kid.get());
        } else if (!raw->isRef()) {
            reportError(ErrorCategory::SyntaxError, -1,
                        "Page tree reference is wrong type ({0:s})", raw->kindName());
            // Unusable kids get no slot, so before and reach cover only readable kids. Pages past
            // the end of reach then give "Invalid page count".
            continue;
        } else {
            raw->resolve(xref_, kid.get());
            entry->ref = raw->getRef();
        }
        if (!kid->isDict()) {
            reportError(ErrorCategory::SyntaxError, -1, "Page tree object is wrong type ({0:s})",
                        kid->kindName());
            ++brokenNodes_;
            continue;
        }
        // A missing /Count counts as 1, treating the kid as a single page.
        entry->count = kid->getDict()->find("Count", count.get())->isInt() ? count->getInt() : 1;
        entry->parent = node;
        node->before.push_back(total);
        total += entry->count;
        // The running maximum keeps reach non-decreasing even with negative counts, which
        // upper_bound requires.
        reach = std::max(reach, total);
        node->reach.push_back(reach);
        node->kids.push_back(std::move(entry));
    }
    node->kidsLoaded = true;
    return true;
}

// ---- embedded files ----

void Catalog::readEmbeddedFiles(const PdfDict* catalog) {
    ScopedObject names, tree;
    catalog->find("Names", names.get());
    if (names->isDict()) {
        names->getDict()->find("EmbeddedFiles", tree.get());
        walkEmbeddedFileTree(*tree);
    }
    scanFileAttachments(catalog);
}

// Walks a name tree of file specifications; every referenced node is visited once.
void Catalog::walkEmbeddedFileTree(const PdfObject& root) {
    // A stack of owned copies, so each node outlives the object it was resolved from.
    std::vector<std::unique_ptr<ScopedObject>> todo;
    std::unordered_set<uint64_t> visited;
    auto push = [&](const PdfObject& o) {
        todo.push_back(std::make_unique<ScopedObject>());
        o.copyTo(todo.back()->get());
    };
    push(root);
    while (!todo.empty()) {
        std::unique_ptr<ScopedObject> node = std::move(todo.back());
        todo.pop_back();
        if (!(*node)->isDict()) continue;
        const PdfDict* dict = (*node)->getDict();
        ScopedObject kids, list;
        if (dict->find("Kids", kids.get())->isArray()) {
            const PdfArray* a = kids->getArray();
            // Kids are pushed in reverse so they are popped in array order.
            for (int32_t i = a->length() - 1; i >= 0; --i) {
                ScopedObject raw, kid;
                a->getRaw(i, raw.get());
                // Each referenced kid is resolved at most once; direct kids and the root are not
                // tracked.
                if (raw->isRef() && !visited.insert(refKey(raw->getRef())).second) continue;
                raw->resolve(xref_, kid.get());
                if (kid->isDict()) push(*kid);
            }
            // A node with Kids is treated as intermediate, and its own Names array is not read.
            continue;
        }
        if (!dict->find("Names", list.get())->isArray()) continue;
        const PdfArray* a = list->getArray();
        // Steps one element at a time: each dictionary element is taken as a file specification,
        // with the element before it as its key.
        for (int32_t i = 1; i < a->length(); ++i) {
            ScopedObject spec, key;
            if (!a->get(i, spec.get())->isDict()) continue;
            a->get(i - 1, key.get());
            addEmbeddedFile(*spec, *key);
        }
    }
}

// Collects the files of FileAttachment annotations, visiting each page-tree node once.
void Catalog::scanFileAttachments(const PdfDict* catalog) {
    // visited is indexed by object number, so references outside 0..last are skipped.
    int32_t last = xref_->lastObjectNumber();
    if (last < 0) return;
    std::vector<uint8_t> visited(static_cast<size_t>(last) + 1, 0);
    std::vector<ObjectRef> todo;
    ScopedObject pages;
    catalog->findRaw("Pages", pages.get());
    // Only a /Pages entry that is a reference is walked.
    if (pages->isRef()) todo.push_back(pages->getRef());
    while (!todo.empty()) {
        ObjectRef ref = todo.back();
        todo.pop_back();
        // Marks by object number alone, so a second generation of the same number is not visited.
        if (ref.num < 0 || ref.num > last || visited[static_cast<size_t>(ref.num)]) continue;
        visited[static_cast<size_t>(ref.num)] = 1;
        ScopedObject node, kids, annots;
        if (!xref_->loadObject(ref.num, ref.gen, node.get())->isDict()) continue;
        const PdfDict* dict = node->getDict();
        if (dict->find("Kids", kids.get())->isArray()) {
            const PdfArray* a = kids->getArray();
            for (int32_t i = a->length() - 1; i >= 0; --i)
                if (a->at(i).isRef()) todo.push_back(a->at(i).getRef());
            continue;
        }
        if (!dict->find("Annots", annots.get())->isArray()) continue;
        const PdfArray* a = annots->getArray();
        for (int32_t i = 0; i < a->length(); ++i) {
            ScopedObject annot, subtype, fs, contents;
            if (!a->get(i, annot.get())->isDict()) continue;
            if (!annot->getDict()->find("Subtype", subtype.get())->isName("FileAttachment"))
                continue;
            annot->getDict()->find("FS", fs.get());
            annot->getDict()->find("Contents", contents.get());
            // /Contents serves as the fallback name when the specification has none.
            addEmbeddedFile(*fs, *contents);
        }
    }
}

void Catalog::addEmbeddedFile(const PdfObject& fileSpec, const PdfObject& key) {
    if (!fileSpec.isDict()) return;
    const PdfDict* spec = fileSpec.getDict();
    ScopedObject ef, ref, uf, f;
    if (!spec->find("EF", ef.get())->isDict()) return;
    // The embedded stream must be an indirect reference. It is kept unresolved, and only the
    // reference is stored.
    if (!ef->getDict()->findRaw("F", ref.get())->isRef()) return;
    const ByteString* name = nullptr;
    // Name order: /UF, then /F, then the key. The name is decoded as a text string, and "?" is
    // used when none is found.
    if (spec->find("UF", uf.get())->isString()) name = uf->getString();
    else if (spec->find("F", f.get())->isString()) name = f->getString();
    else if (key.isString()) name = key.getString();
    AttachedFile file;
    if (name) file.name = decodeTextString(name->data(), static_cast<size_t>(name->length()));
    else file.name = {'?'};
    // take moves the reference into the entry; the destructor releases it.
    file.ref = ref.take();
    embeddedFiles_.push_back(std::move(file));
}
