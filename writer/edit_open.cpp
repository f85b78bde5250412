// The open and close of the edit-mode context over an input document.
#include "writer/edit_open.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "reader/PdfObject.h"
#include "reader/ByteString.h"
#include "reader/Catalog.h"
#include "reader/DocumentFile.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/XrefTable.h"
#include "writer/edit_update.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"
#include "writer/pdi_serialize.h"

namespace {

// The input's object numbers are 32-bit; the entry tables never grow past the reader's cap.
constexpr int32_t kMaxEditEntries = XrefTable::kMaxEntries;

DocumentFile* edit_file(PwDocument* doc)
{
    // In edit mode ioHandle holds the reader's DocumentFile; pw_new_over_reader sets it.
    return static_cast<DocumentFile*>(doc->ioHandle);
}

size_t edit_write(PwDocument* doc, const uint8_t* bytes, size_t count)
{
    // A failed append reports 0 bytes written; otherwise it reports the whole count.
    return edit_file(doc)->append(bytes, count) < 0 ? 0 : count;
}

size_t edit_read(PwDocument*, uint8_t*, size_t)
{
    return 0;  // the edit context never reads back through the writer
}

int edit_seek(PwDocument*, int64_t, int)
{
    return 1;  // every write appends at the end of the file
}

int64_t edit_tell(PwDocument* doc)
{
    // Writes only append, so the file size is the current write position.
    return edit_file(doc)->size();
}

bool edit_close(PwDocument*)
{
    return true;  // the reader document owns the file and closes it
}

void set_progress(int* progress, int value)
{
    if (progress)
        *progress = value;
}

void copy_xref_entries(PwDocument* doc, XrefTable* xref, int* progress)
{
    // Only uncompressed slots are copied, with their offsets shifted by the xref's start offset.
    // Mode 0 fills only unset entries. With a last object number of 100, progress reaches 18 at i
    // = 50.
    int32_t last = xref->lastObjectNumber();
    for (int32_t i = 0; i <= last && i < xref->size(); ++i) {
        const XrefSlot& slot = xref->slot(i);
        if (slot.kind == XrefSlotKind::Uncompressed)
            pw_set_xref_entry(doc, i, xref->startOffset() + slot.offset, slot.generation, 0);
        if (i == (last + 1) / 2)
            set_progress(progress, 18);
    }
    // The writer later adds edit.base to its own object numbers. A negative last number gives a
    // base of 0.
    doc->edit.base = std::max(last, 0);
}

void copy_encryption(PwDocument* doc, XrefTable* xref)
{
    if (!xref->isEncrypted())
        return;
    // Any cipher other than RC4 becomes AES-128. If the key cannot be copied, the mode is still
    // set and the key length stays as it was.
    doc->crypt.mode = xref->cipherKind() == CipherKind::Rc4 ? PwCryptRc4 : PwCryptAes128;
    doc->crypt.encryptNumber = std::max(xref->encryptObjectNumber(), 0);
    uint8_t key[32];
    int length = 0;
    if (xref->copyFileKey(key, &length)) {
        // At most 16 key bytes are kept. The local copy is wiped afterwards in every case.
        doc->crypt.keyLength = std::min(length, 16);
        std::memcpy(doc->crypt.fileKey, key, static_cast<size_t>(doc->crypt.keyLength));
    }
    std::memset(key, 0, sizeof key);
}

void copy_ids(PwDocument* doc, PdfDocument* document)
{
    std::string id0, id1;
    if (!document->fileIds(id0, id1))
        return;
    // Up to 64 bytes of each trailer ID are kept, and the first 16 bytes of each become the
    // encryption IDs.
    std::memcpy(doc->edit.oldId0, id0.data(), std::min<size_t>(id0.size(), 64));
    std::memcpy(doc->edit.oldId1, id1.data(), std::min<size_t>(id1.size(), 64));
    std::memcpy(doc->crypt.fileId, doc->edit.oldId0, 16);
    std::memcpy(doc->crypt.fileId2, doc->edit.oldId1, 16);
    doc->crypt.fileIdMade = true;
}

void copy_info(PwDocument* doc, XrefTable* xref)
{
    ScopedObject raw;
    if (PdfDict* trailer = xref->trailerDict())
        trailer->findRaw("Info", raw.get());
    // A direct or missing /Info entry leaves edit.infoNumber unset, and no values are copied.
    if (!raw->isRef())
        return;
    doc->edit.infoNumber = raw->getRefNum();
    ScopedObject info;
    raw->resolve(xref, info.get());
    if (!info->isDict())
        return;
    static constexpr std::string_view kRewritten[] = {"Title",   "Author",   "Subject",
                                                      "Keywords", "Creator",  "Producer",
                                                      "CreationDate", "ModDate"};
    for (std::string_view key : kRewritten) {
        // The eight keys listed above are decoded into the context's own slots. A key without a
        // slot is skipped. A value that is missing or not a string leaves its slot as it was.
        if (PwInfoValue* slot = pw_info_slot(doc, key.data()))
            pw_copy_info_string(doc, info->getDict(), key.data(), *slot);
    }
    // Every other entry (/Trapped included) is written again as it stands, its strings
    // encrypted for the same object.
    doc->out->objectNumber = doc->edit.infoNumber;
    doc->out->generation = std::max(raw->getRefGen(), 0);
    PdfDict* dict = info->getDict();
    for (int32_t i = 0; i < dict->length(); ++i) {
        std::string_view key = dict->keyAt(i);
        if (std::find(std::begin(kRewritten), std::end(kRewritten), key) != std::end(kRewritten))
            continue;
        ScopedObject value;
        dict->rawValueAt(i, value.get());
        doc->edit.infoExtra += '/';
        pw_put_name_escaped(dict->keyAt(i), doc->edit.infoExtra);
        // Each remaining entry is appended to edit.infoExtra as "/Key value ", with its name
        // escaped.
        pw_serialize_object(nullptr, doc, *value, doc->edit.infoExtra, PwSerializeAsIs);
        doc->edit.infoExtra += ' ';
    }
}

// "N 0 obj " + the object serialised with its references unchanged + "endobj ".
std::string object_text(PwDocument* doc, int32_t num, const PdfObject& obj)
{
    std::string text = std::to_string(num) + " 0 obj ";
    if (doc->crypt.mode != PwCryptNone) {
        doc->out->objectNumber = num;  // strings are encrypted again under the old number
        doc->out->generation = 0;
    }
    pw_serialize_object(nullptr, doc, obj, text, PwSerializeAsIs);
    text += "endobj ";
    return text;
}

void copy_catalog(PwDocument* doc, PdfDocument* document, XrefTable* xref)
{
    ObjectRef root = xref->rootRef();
    // If the catalog is not a dictionary, only edit.root is set. The Pages number is recorded only
    // when /Pages is a reference, and the old page count only when /Count is an integer.
    doc->edit.root = std::max(root.num, 0);
    ScopedObject catalog;
    xref->loadObject(root.num, root.gen, catalog.get());
    if (!catalog->isDict())
        return;
    doc->edit.catalogText = object_text(doc, root.num, *catalog);
    ScopedObject pagesRef;
    catalog->getDict()->findRaw("Pages", pagesRef.get());
    if (pagesRef->isRef())
        doc->edit.pagesNumber = pagesRef->getRefNum();
    ScopedObject pages;
    pagesRef->resolve(xref, pages.get());
    if (!pages->isDict())
        return;
    const PdfObject* count = pages->getDict()->peek("Count");
    if (count && count->isInt())
        doc->edit.oldPageCount = count->getInt();
    doc->edit.pagesText = object_text(doc, doc->edit.pagesNumber, *pages);
    (void)document;
}

// Every input page joins the page list as (its object number - base), 0 or below, and the
// leaf /Pages nodes are assigned for all of them.
void list_pages(PwDocument* doc, PdfDocument* document, int* progress)
{
    Catalog* catalog = document->catalog();
    int32_t n = catalog ? catalog->numPages() : 0;
    for (int32_t i = 1; i <= n; ++i) {
        const ObjectRef* ref = catalog->pageRefAt(i);
        doc->pageCount = i;
        // Pages are numbered from 1, so the list grows until index i exists.
        while (static_cast<int64_t>(doc->pageList.size()) <= i)
            pw_grow_page_list(doc);
        // A page without a reference is stored as -base.
        doc->pageList[static_cast<size_t>(i)] = (ref ? ref->num : 0) - doc->edit.base;
        pw_next_page_parent(doc);
        if (i == n / 2)
            set_progress(progress, 20);
    }
}

}  // namespace

PwDocument* pw_new_over_reader(PdfDocument* document, int* progress)
{
    // Without a document or its xref table, no context is made. A document in mode 1 gets a fresh
    // context that is not attached to it.
    if (!document || !document->xref())
        return nullptr;
    PwDocument* doc = pw_create_default();
    if (!doc)
        return nullptr;
    pw_init_modules(doc);
    if (document->mode() == 1)
        return doc;
    doc->edit.document = document;
    doc->ioHandle = document->file();
    doc->writeCallback = edit_write;
    doc->readCallback = edit_read;
    doc->seekCallback = edit_seek;
    doc->tellCallback = edit_tell;
    doc->closeCallback = edit_close;
    const ByteString& name = document->fileName();
    doc->fileName.assign(name.data(), static_cast<size_t>(name.length()));
    doc->edit.openedLength = std::max<int64_t>(document->file()->size(), 0);

    XrefTable* xref = document->xref();
    set_progress(progress, 17);
    // edit.base comes from the xref copy, and list_pages needs it. The encryption state must be
    // copied before the Info and catalog are serialised, because their strings are encrypted
    // again.
    copy_xref_entries(doc, xref, progress);
    copy_encryption(doc, xref);
    copy_ids(doc, document);
    // The old startxref offset is kept as edit.prev, the previous cross-reference position for the
    // update.
    doc->edit.prev = xref->startXref();
    copy_info(doc, xref);
    copy_catalog(doc, document, xref);
    set_progress(progress, 19);
    list_pages(doc, document, progress);

    // Counting written bytes from the opened length makes offsets of appended objects match their
    // place in the file. A zero modified flag means a close without changes writes no update.
    doc->out->written = doc->edit.openedLength;
    doc->catalogNumber = doc->edit.root;
    doc->infoNumber = doc->edit.infoNumber;
    doc->edit.modified = 0;
    // A signal during the update cuts it away (the watch ends when the context is freed).
    if (document->file()->isWritable())
        pw_watch_update(doc, fileno(document->file()->stdioFile()));
    return doc;
}

bool pw_edit_close(PwDocument* doc, PdfDocument* document)
{
    if (!pw_is_valid(doc))
        return false;
    bool ok = true;
    // An update is written only when something changed and the reader document is given. A failed
    // flush also returns false, and the context is deleted in every case after the validity check.
    if (doc->edit.modified && document)
        ok = pw_edit_write_update(doc, document);
    if (!pw_out_flush(doc) || pw_out_failed(doc))
        ok = false;
    pw_delete_context(doc);
    return ok;
}

void pw_set_xref_entry(PwDocument* doc, int32_t number, int64_t offset, int32_t generation,
                       int how)
{
    // Numbers outside 0 to the reader's maximum are ignored.
    if (!pw_is_valid(doc) || number < 0 || number >= kMaxEditEntries)
        return;
    PwEditState& e = doc->edit;
    if (static_cast<size_t>(number) >= e.oldXrefOffsets.size()) {
        // The tables double from at least 1024 entries and always reach number + 1. New slots hold
        // -1, meaning unset.
        size_t size = std::max<size_t>(e.oldXrefOffsets.size() * 2, 1024);
        size = std::max(size, static_cast<size_t>(number) + 1);
        e.oldXrefOffsets.resize(size, -1);
        e.oldXrefGenerations.resize(size, -1);
    }
    auto at = static_cast<size_t>(number);
    // Mode 0 records only the first offset seen for a number and does not mark it. Mode 1
    // overwrites the offset, and the generation only when it is above 0. Every mode other than 0
    // marks the number as rewritten.
    if (how == 0) {
        if (e.oldXrefOffsets[at] == -1) {
            e.oldXrefOffsets[at] = offset;
            e.oldXrefGenerations[at] = generation;
        }
        return;
    }
    if (how == 1) {
        e.oldXrefOffsets[at] = offset;
        if (generation > 0)
            e.oldXrefGenerations[at] = generation;
    }
    pw_mark_rewritten(doc, number);
}

void pw_mark_rewritten(PwDocument* doc, int32_t number)
{
    if (!pw_is_valid(doc) || number < 0 || number >= kMaxEditEntries)
        return;
    PwEditState& e = doc->edit;
    if (static_cast<size_t>(number) >= e.rewrittenFlags.size())
        e.rewrittenFlags.resize(static_cast<size_t>(number) + 1, 0);
    // Each number enters rewrittenObjects at most once, in the order it was first marked.
    if (e.rewrittenFlags[static_cast<size_t>(number)])
        return;
    e.rewrittenFlags[static_cast<size_t>(number)] = 1;
    e.rewrittenObjects.push_back(number);
}

bool pw_copy_info_string(PwDocument* doc, const PdfDict* info, const char* key,
                         PwInfoValue& out)
{
    if (!pw_is_valid(doc) || !info)
        return false;
    ScopedObject value;
    info->find(key, value.get());
    if (!value->isString())
        return false;
    std::string_view bytes = value->getString()->view();
    out.present = true;
    // Bytes containing a NUL are flagged as counted, which makes pw_write_info_string write them
    // as hex.
    out.counted = bytes.find('\0') != std::string_view::npos;
    out.bytes.assign(bytes.data(), bytes.size());
    return true;
}
