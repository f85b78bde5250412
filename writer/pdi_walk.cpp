// The walks that copy a page or the catalog with everything they reach. They are iterative:
// an explicit stack keeps the post-order of a recursive walk (children before the objects that
// refer to them), so long chains of indirect objects cannot overflow the machine stack. A
// reference is looked up in the object map before its object is fetched, so every input object
// is read at most once per output.
#include <cstring>
#include <vector>

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "writer/PwDocument.h"
#include "writer/file_structure.h"
#include "writer/pdi_import.h"
#include "writer/pdi_serialize.h"

namespace {

enum class WalkKind { Page, Catalog };

struct Frame {
    PdfObject obj;  // owned; released when the frame is done
    int32_t num = 0;
    int32_t gen = 0;
    int32_t outNum = 0;
    PdiObjectKind kind = PdiPlainObject;
    std::vector<ObjectRef> children;
    size_t next = 0;
};

class Walk {
public:
    Walk(PdfDocument* input, PwDocument* doc, WalkKind kind, int32_t pageNum)
        : input_(input), doc_(doc), kind_(kind), pageNum_(pageNum)
    {
    }
    ~Walk()
    {
        for (Frame& f : stack_)
            f.obj.release();
        top_.release();
    }

    // Copies the children of the top-level object (already described by its frame's fields)
    // and then the object itself (unless emitTop is false). Returns 0 when writing failed.
    int run(Frame top, bool emitTop, const PdiExtraEntries* extra);
    // The top-level object of a run that did not emit it (owned by the caller).
    PdfObject takeTop()
    {
        PdfObject t = top_;
        top_.makeNone();
        return t;
    }

private:
    void collect(const PdfObject& value, std::vector<ObjectRef>& out) const;
    void collectTop(const Frame& f, bool isTop, const PdiExtraEntries* extra,
                    std::vector<ObjectRef>& out);
    void collectAnnots(const PdfArray* annots, std::vector<ObjectRef>& out);
    bool skipTopKey(const char* key, bool isStream) const;
    bool annotWanted(const PdfObject& rawAnnot) const;
    bool enter(ObjectRef ref);

    PdfDocument* input_;
    PwDocument* doc_;
    WalkKind kind_;
    int32_t pageNum_;
    std::vector<Frame> stack_;
    PdfObject top_;
    int32_t annotsArrayNum_ = -1;
};

PdiSource* current_source(PwDocument* doc)
{
    return &doc->pdi.sources[static_cast<size_t>(doc->pdi.currentSource)];
}

void Walk::collect(const PdfObject& value, std::vector<ObjectRef>& out) const
{
    switch (value.kind()) {
    case ObjKind::Ref:
        out.push_back(value.getRef());
        break;
    case ObjKind::Array: {
        const PdfArray* a = value.getArray();
        for (int32_t i = 0; i < a->length(); ++i)
            collect(a->at(i), out);
        break;
    }
    case ObjKind::Dict:
    case ObjKind::Stream: {
        const PdfDict* d = value.isDict() ? value.getDict() : value.streamDict();
        if (!d)
            break;
        for (int32_t i = 0; i < d->length(); ++i) {
            ScopedObject raw;
            d->rawValueAt(i, raw.get());
            collect(*raw, out);
        }
        break;
    }
    default:
        break;
    }
}

bool Walk::skipTopKey(const char* key, bool isStream) const
{
    const PdiCopyOptions& o = doc_->pdi.options;
    if (isStream)
        return std::strcmp(key, "Length") == 0;  // written as a direct integer
    if (kind_ == WalkKind::Catalog) {
        return std::strcmp(key, "Pages") == 0 ||
               (std::strcmp(key, "Outlines") == 0 && !o.copyOutlines) ||
               (std::strcmp(key, "Threads") == 0 && !o.copyThreads) ||
               (std::strcmp(key, "AcroForm") == 0 && !o.copyAcroForm) ||
               (std::strcmp(key, "Metadata") == 0 && !o.copyMetadata) ||
               (std::strcmp(key, "ViewerPreferences") == 0 && !o.copyViewerPreferences) ||
               (std::strcmp(key, "StructTreeRoot") == 0 && !o.copyStructTreeRoot);
    }
    return std::strcmp(key, "Parent") == 0 ||
           (std::strcmp(key, "B") == 0 && !o.copyThreads) ||
           (std::strcmp(key, "Annots") == 0 && !o.copyAnnots && !o.copyAcroForm);
}

// Annotation filter of the page's /Annots array: 1 copies the annotations that are not
// Widgets, 2 only the Widgets, 0 all of them.
bool Walk::annotWanted(const PdfObject& rawAnnot) const
{
    int filter = doc_->pdi.annotFilter;
    if (filter == 0)
        return true;
    ScopedObject annot;
    rawAnnot.resolve(pdi_input_xref(input_), annot.get());
    bool widget = false;
    if (annot->isDict()) {
        const PdfObject* subtype = annot->getDict()->peek("Subtype");
        widget = subtype && subtype->isName("Widget");
    }
    return filter == 2 ? widget : !widget;
}

void Walk::collectAnnots(const PdfArray* annots, std::vector<ObjectRef>& out)
{
    const PdiCopyOptions& o = doc_->pdi.options;
    doc_->pdi.annotFilter = o.copyAnnots ? (o.copyAcroForm ? 0 : 1) : 2;
    for (int32_t k = 0; k < annots->length(); ++k) {
        if (annotWanted(annots->at(k)))
            collect(annots->at(k), out);
    }
    doc_->pdi.annotFilter = 0;
}

void Walk::collectTop(const Frame& f, bool isTop, const PdiExtraEntries* extra,
                      std::vector<ObjectRef>& out)
{
    if (f.num == annotsArrayNum_ && f.obj.isArray()) {
        collectAnnots(f.obj.getArray(), out);
        return;
    }
    const PdfDict* d = f.obj.isDict() ? f.obj.getDict() : f.obj.streamDict();
    if (!d) {
        collect(f.obj, out);
        return;
    }
    for (int32_t i = 0; i < d->length(); ++i) {
        const char* key = d->keyAt(i);
        if (f.obj.isStream() && skipTopKey(key, true))
            continue;
        if (isTop && skipTopKey(key, false))
            continue;
        ScopedObject raw;
        d->rawValueAt(i, raw.get());
        if (isTop && kind_ == WalkKind::Page && std::strcmp(key, "Annots") == 0) {
            if (raw->isRef()) {
                annotsArrayNum_ = raw->getRefNum();
                out.push_back(raw->getRef());
            } else if (raw->isArray()) {
                collectAnnots(raw->getArray(), out);
            }
            continue;
        }
        collect(*raw, out);
    }
    if (extra) {
        for (const auto& entry : *extra)
            collect(entry.second, out);
    }
}

// Decides whether a referenced object is copied now; when it is, fetches it and pushes its
// frame. Other pages are never followed, references to no object in use (outside the input's
// table, free, or of another generation) are written as null, and an object already copied
// (or being copied) into this output is not copied again.
bool Walk::enter(ObjectRef ref)
{
    PdiSource* source = current_source(doc_);
    if (ref.num < 0 || ref.num >= source->mapLimit ||
        !pdi_input_has_object(input_, ref.num, ref.gen))
        return false;
    if (pdi_input_is_page_object(input_, ref.num) &&
        (kind_ == WalkKind::Catalog || ref.num != pageNum_))
        return false;
    uint8_t& copied = source->copied[static_cast<size_t>(ref.num)];
    if (copied)
        return false;
    copied = 1;
    Frame f;
    f.num = ref.num;
    f.outNum = pdi_map_object(doc_, input_, ref.num, ref.gen, nullptr);
    pdi_input_fetch(input_, ref.num, ref.gen, &f.obj);
    f.kind = f.obj.isStream() ? PdiStreamObject : PdiPlainObject;
    f.gen = ref.gen;
    collectTop(f, false, nullptr, f.children);
    stack_.push_back(std::move(f));
    return true;
}

int Walk::run(Frame top, bool emitTop, const PdiExtraEntries* extra)
{
    collectTop(top, true, extra, top.children);
    stack_.push_back(std::move(top));
    int ok = 1;
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.next < f.children.size()) {
            ObjectRef child = f.children[f.next++];
            enter(child);  // may reallocate the stack: f is not used after this
            continue;
        }
        bool isTop = stack_.size() == 1;
        if (!isTop || emitTop) {
            if (!pdi_emit_object(input_, doc_, f.obj, f.num, f.gen, f.outNum, f.kind,
                                 isTop ? extra : nullptr))
                ok = 0;
        }
        if (isTop && !emitTop) {
            top_ = f.obj;  // handed to the caller
            f.obj.makeNone();
        }
        f.obj.release();
        stack_.pop_back();
    }
    return ok;
}


// Fetches the top-level dictionary of a walk (a page or the catalog) and numbers it: an object
// copied into this output before (a page imported twice) gets a fresh number.
bool fetch_top(PdfDocument* input, PwDocument* doc, ObjectRef ref, Frame& top)
{
    PdiSource* source = current_source(doc);
    if (ref.num < 0 || ref.num >= source->mapLimit)
        return false;
    top.num = ref.num;
    top.gen = ref.gen;
    pdi_input_fetch(input, ref.num, ref.gen, &top.obj);
    if (!top.obj.isDict()) {
        top.obj.release();
        return false;
    }
    uint8_t& copied = source->copied[static_cast<size_t>(ref.num)];
    top.outNum =
        copied ? pw_new_object_id(doc) : pdi_map_object(doc, input, ref.num, ref.gen, nullptr);
    copied = 1;
    return true;
}

}  // namespace

int pdi_copy_page_objects(PdfDocument* input, PwDocument* doc, int pageIndex)
{
    if (!pw_is_valid(doc) || !input || doc->pdi.currentSource < 1)
        return 0;
    pdi_bind_source(doc, input);
    ObjectRef ref{0, 0};
    bool placeholder = false;
    if (!pdi_input_page(input, pageIndex, &ref, &placeholder))
        return 0;
    if (placeholder)
        return pdi_add_blank_page(doc, input, pageIndex);
    Frame top;
    top.kind = PdiPageObject;
    if (ref.num < 0 && pdi_input_direct_page(input, pageIndex, &top.obj)) {
        // A page written in place in /Kids gets a number of its own in the output.
        top.num = -1;
        top.outNum = pw_new_object_id(doc);
    } else if (!fetch_top(input, doc, ref, top)) {
        return 0;
    }
    PdiExtraEntries extra = pdi_inherited_entries(input, top.obj.getDict(), pageIndex);
    Walk walk(input, doc, WalkKind::Page, ref.num);
    int ok = walk.run(std::move(top), true, &extra);
    pdi_free_extra_entries(extra);
    return ok;
}

int pdi_copy_catalog_objects(PdfDocument* input, PwDocument* doc)
{
    if (!pw_is_valid(doc) || !input)
        return 0;
    if (doc->pdi.currentSource < 1)
        doc->pdi.currentSource = pdi_register_source(doc, pdi_input_file_name(input), 0);
    pdi_bind_source(doc, input);
    Frame top;
    if (!fetch_top(input, doc, pdi_input_root(input), top))
        return 0;
    int32_t outNum = top.outNum;
    Walk walk(input, doc, WalkKind::Catalog, -1);
    int ok = walk.run(std::move(top), false, nullptr);
    ScopedObject catalog(walk.takeTop());
    std::string text = std::to_string(outNum + doc->edit.base) + " 0 obj ";
    pdi_serialize_top_dict(input, doc, catalog->getDict(), text, PwSerializeCatalog,
                           PdiTopRules{});
    text += "endobj ";
    doc->pdi.importedCatalog = std::move(text);
    return ok;
}
