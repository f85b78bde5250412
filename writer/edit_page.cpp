#include "writer/edit_page.h"

#include <cmath>
#include <vector>

#include "reader/CipherKind.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "reader/XrefTable.h"
#include "writer/EditState.h"
#include "writer/content/annotations.h"
#include "writer/content/color.h"
#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/resource_merge.h"
#include "writer/content/text.h"
#include "writer/edit_open.h"
#include "writer/edit_page_access.h"
#include "writer/file_structure.h"
#include "writer/fonts/font_output.h"
#include "writer/images/image_xobject.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"
#include "writer/pdi_serialize.h"

namespace {

// Resource categories that are written inline when the page refers to them, so that the
// merges below work on the page's own copy.
constexpr const char* kInlinedResourceKeys[] = {"Font", "ColorSpace", "Pattern", "XObject",
                                                "ProcSet"};

bool is_inlined_resource_key(const char* key) {
    for (const char* k : kInlinedResourceKeys)
        if (std::string_view(key) == k) return true;
    return false;
}

void put_key(std::string& out, const char* key) {
    out += '/';
    pw_put_name_escaped(key, out);
}

// Writes a line end before the first new object when the input does not end with one.
void supply_line_end(PdfDocument* input, PwDocument* doc, EditPageState& state) {
    if (state.lineEndChecked) return;
    state.lineEndChecked = true;
    int64_t length = edit_opened_length(doc);
    unsigned char last = '\n';
    if (length > 0 && input->file()->readAt(length - 1, &last, 1) == 1 && last != '\n' &&
        last != '\r')
        pw_out_puts(doc, "\r");
}

void set_stamp_geometry(PwDocument* doc, const PdfPage& page) {
    const PdfRect& box = page.hasCropBox() ? page.cropBox() : page.mediaBox();
    doc->stampPage.originX = pw_to_int(box.x1);
    doc->stampPage.originY = pw_to_int(box.y1);
    doc->stampPage.width = pw_to_int(box.x2 - box.x1);
    doc->stampPage.height = pw_to_int(box.y2 - box.y1);
    doc->stampPage.rotation = snap_rotation(page.rotate());
    doc->pageWidth = static_cast<float>(box.x2 - box.x1);
    doc->pageHeight = static_cast<float>(box.y2 - box.y1);
    doc->pageRotation = doc->stampPage.rotation;
}

void reset_page_state(PwDocument* doc, int page) {
    pw_reset_page_state(doc);
    edit_set_page_index(doc, page);
    pw_set_scope(doc, PwScopePage);
    pw_run_modules(doc, &PwModule::pageBegin);
}

// Whether ref names an object of the input: a reference to a free or absent object, or to an
// object that reads as null (one that is missing from the file, or written as null where a
// copy could not read it), has no place among a page's content streams.
bool names_an_object(PdfDocument* input, const PdfObject& ref) {
    if (!input->xref() || !pdi_input_has_object(input, ref.getRefNum(), ref.getRefGen()))
        return false;
    ScopedObject value;
    pdi_input_fetch(input, ref.getRefNum(), ref.getRefGen(), value.get());
    return !value->isNull();
}

// The references of the page's old content: a stream reference, the elements of a direct
// array or of an array that the entry refers to; nothing for anything else. References to
// objects that do not exist are left out.
std::string old_contents(PdfDocument* input, PwDocument* doc, const PdfDict* page) {
    std::string out;
    ScopedObject raw;
    page->findRaw("Contents", raw.get());
    ScopedObject value;
    if (raw->isRef()) {
        raw->resolve(page->xref(), value.get());
        if (!value->isArray()) {
            if (names_an_object(input, *raw))
                pw_serialize_object(input, doc, *raw, out, PwSerializeAsIs);
            return out;
        }
    } else {
        raw->copyTo(value.get());
    }
    if (!value->isArray()) return out;
    PdfArray* array = value->getArray();
    for (int32_t i = 0; i < array->length(); ++i) {
        ScopedObject element;
        array->getRaw(i, element.get());
        if (element->isRef() && names_an_object(input, *element))
            pw_serialize_object(input, doc, *element, out, PwSerializeAsIs);
    }
    return out;
}

std::string contents_value(PdfDocument* input, PwDocument* doc, const PdfDict* page) {
    int32_t base = edit_base(doc);
    std::string first, after;
    for (size_t i = 0; i < doc->contentStreams.size(); ++i) {
        std::string& to = doc->contentFlags[i] != 0 ? first : after;
        to += std::to_string(int64_t{doc->contentStreams[i]} + base) + " 0 R ";
    }
    return "[ " + first + old_contents(input, doc, page) + after + "] ";
}

// The resource dictionary text of a resolved dictionary, with the categories the merges
// touch written inline.
std::string resources_text(PdfDocument* input, PwDocument* doc, const PdfObject& resources) {
    std::string out = "<< ";
    if (resources.isDict()) {
        PdfDict* dict = resources.getDict();
        for (int32_t i = 0; i < dict->length(); ++i) {
            ScopedObject value;
            const char* key = dict->keyAt(i);
            if (is_inlined_resource_key(key))
                dict->valueAt(i, value.get());
            else
                dict->rawValueAt(i, value.get());
            put_key(out, key);
            pw_serialize_object(input, doc, *value, out, PwSerializeAsIs);
        }
    }
    return out + ">> ";
}

// The page's resources (its own, else inherited), inline and merged with the new ones.
std::string merged_resources(PdfDocument* input, PwDocument* doc, const PdfDict* page,
                             const PdiExtraEntries& inherited) {
    ScopedObject resolved;
    page->find("Resources", resolved.get());
    if (!resolved->isDict()) {
        for (const auto& [key, value] : inherited) {
            if (key != "Resources") continue;
            resolved.reset();
            value.resolve(page->xref(), resolved.get());
        }
    }
    std::string text = resources_text(input, doc, *resolved);
    text = pw_merge_procset(doc, text);
    pw_merge_font_resources(doc, text);
    pw_merge_colorspace_resources(doc, text);
    pw_merge_pattern_resources(doc, text);
    pw_merge_xobject_resources(doc, text);
    return text;
}

void discard_page(PwDocument* doc, const EditPageState& state) {
    for (int32_t n = state.pageFirstObject; n <= doc->lastObject; ++n)
        if (n >= 0 && static_cast<size_t>(n) < doc->objectOffsets.size())
            doc->objectOffsets[static_cast<size_t>(n)] = -1;
}

bool write_page_object(PwDocument* doc, int32_t number, EditRewrittenPage page) {
    int64_t offset = pw_out_tell(doc);
    std::string text = pw_edit_page_object_text(doc, number, page);
    pw_out_write(doc, text.data(), text.size());
    pw_set_xref_entry(doc, number, offset, page.generation, 1);
    EditPageState& state = pw_edit_page_state(doc);
    if (state.pages.find(number) == state.pages.end()) ++state.pagesWritten;
    state.pages[number] = std::move(page);
    return !pw_out_failed(doc);
}

}  // namespace

EditPageState& pw_edit_page_state(PwDocument* doc) {
    if (!doc->edit.editPages) doc->edit.editPages = std::make_shared<EditPageState>();
    return *doc->edit.editPages;
}

bool pw_edit_refuses_update(PdfDocument* input, PwDocument* doc) {
    EditPageState& state = pw_edit_page_state(doc);
    if (state.refused) return true;
    // A classic section may not follow a cross-reference stream, and AES-256 is a cipher the
    // writer does not produce (the file key would be cut to an AES-128 one); nor does it leave
    // the streams or the strings of an update unencrypted as a crypt filter of /Identity asks.
    XrefTable* xref = input->xref();
    bool updatable = xref != nullptr && !xref->newestSectionIsStream() &&
                     (!xref->isEncrypted() ||
                      (xref->cipherKind() != CipherKind::Aes256 &&
                       !xref->areStreamsLeftUnencrypted() && !xref->areStringsLeftUnencrypted()));
    if (updatable) return false;
    pw_report_error(doc, PwErrOrder);
    state.refused = true;
    return true;
}

int pw_edit_begin_page(PdfDocument* input, PwDocument* doc, int page) {
    if (!pw_is_valid(doc) || input == nullptr) return 0;
    if (pw_scope_top(doc) != PwScopeDocument) {
        pw_report_scope_error(doc);
        return 0;
    }
    if (pw_edit_refuses_update(input, doc)) return 0;
    EditPageState& state = pw_edit_page_state(doc);
    PdfPage* p = page >= 1 && page <= input->numPages() ? input->page(page) : nullptr;
    if (p == nullptr || pw_out_failed(doc)) return 0;
    supply_line_end(input, doc, state);
    state.pageStart = pw_out_tell(doc);
    state.pageFirstObject = doc->lastObject + 1;
    set_stamp_geometry(doc, *p);
    reset_page_state(doc, page);
    pw_begin_wrapped_contents(doc);
    return pw_out_failed(doc) ? 0 : 1;
}

void pw_begin_wrapped_contents(PwDocument* doc) {
    // Save before the old content, restore after it, then the stream for new drawing.
    pw_begin_content(doc);
    doc->contentFlags.back() = 1;
    pw_save_state(doc);
    pw_end_content(doc);
    pw_begin_content(doc);
    pw_restore_state(doc);
    pw_end_content(doc);
    pw_begin_content(doc);
}

int pw_edit_end_page(PdfDocument* input, PwDocument* doc, int page) {
    if (!pw_is_valid(doc) || input == nullptr) return 0;
    if (pw_scope_top(doc) != PwScopePage) {
        pw_report_scope_error(doc);
        return 0;
    }
    EditPageState& state = pw_edit_page_state(doc);
    pw_run_modules(doc, &PwModule::pageEnd);
    pw_reset_text_state(doc);
    pw_reset_color_state(doc);
    pw_drop_empty_content(doc);
    pw_end_content(doc);
    pw_set_scope(doc, PwScopeDocument);
    // Nothing drawn beyond the save and restore streams and no link added: the page stays as
    // it was.
    if (doc->contentStreams.size() <= 2 && !pw_page_has_annotations(doc) &&
        pw_out_discard_from(doc, state.pageStart)) {
        discard_page(doc, state);
        return pw_out_failed(doc) ? 0 : 1;
    }
    ObjectRef ref{0, 0};
    std::vector<ObjectRef> ancestors;
    bool placeholder = false;
    int ok = 1;
    if (page >= 1 && pdi_input_page(input, page, &ref, &ancestors, &placeholder) &&
        ref.num >= 1 && !placeholder) {
        ScopedObject obj;
        pdi_input_fetch(input, ref.num, ref.gen, obj.get());
        if (obj->isDict()) {
            edit_set_current_object(doc, ref.num, ref.gen);
            const PdfDict* dict = obj->getDict();
            PdiExtraEntries inherited = pdi_inherited_entries(input, dict, ancestors, page);
            std::string resources = merged_resources(input, doc, dict, inherited);
            pdi_free_extra_entries(inherited);
            EditRewrittenPage rewritten;
            rewritten.generation = ref.gen;
            size_t leaf = static_cast<size_t>((page - 1) / 10);
            rewritten.parent = leaf < doc->leafNodes.size() ? doc->leafNodes[leaf] : 0;
            rewritten.body = pw_edit_page_body(input, doc, page, dict,
                                               contents_value(input, doc, dict), resources);
            // Links added on this page: their references join the page's /Annots (the
            // annotation objects are written by the pageObjects hook below).
            pw_merge_annots_append(doc, rewritten.body, true);
            ok = write_page_object(doc, ref.num, std::move(rewritten)) ? 1 : 0;
        }
    }
    pw_run_modules(doc, &PwModule::pageObjects);
    pw_run_modules(doc, &PwModule::pageDone);
    if (doc->flushMode & PwFlushPage) pw_out_flush(doc);
    return ok != 0 && !pw_out_failed(doc) ? 1 : 0;
}

std::string pw_edit_page_body(PdfDocument* input, PwDocument* doc, int page,
                              const PdfDict* dict, const std::string& contents,
                              const std::string& resources) {
    std::string out;
    bool wroteContents = false, wroteResources = false;
    for (int32_t i = 0; i < dict->length(); ++i) {
        std::string_view key = dict->keyAt(i);
        if (key == "Parent") continue;
        put_key(out, dict->keyAt(i));
        if (key == "Contents" && !contents.empty()) {
            out += contents;
            wroteContents = true;
        } else if (key == "Resources" && !resources.empty()) {
            out += resources;
            wroteResources = true;
        } else {
            ScopedObject value;
            dict->rawValueAt(i, value.get());
            pw_serialize_object(input, doc, *value, out, PwSerializeAsIs);
            wroteResources = wroteResources || key == "Resources";
        }
    }
    if (!contents.empty() && !wroteContents) out += "/Contents " + contents;
    if (!resources.empty() && !wroteResources) {
        out += "/Resources " + resources;
        wroteResources = true;
    }
    // Attributes the page inherited from nodes that the new page tree replaces.
    std::vector<ObjectRef> ancestors;
    ObjectRef ref{0, 0};
    bool placeholder = false;
    if (pdi_input_page(input, page, &ref, &ancestors, &placeholder)) {
        PdiExtraEntries inherited = pdi_inherited_entries(input, dict, ancestors, page);
        for (const auto& [key, value] : inherited) {
            if (key == "Resources" && wroteResources) continue;
            put_key(out, key.c_str());
            pw_serialize_object(input, doc, value, out, PwSerializeAsIs);
        }
        pdi_free_extra_entries(inherited);
    }
    return out;
}

std::string pw_edit_page_object_text(PwDocument* doc, int32_t number,
                                     const EditRewrittenPage& page) {
    return std::to_string(number) + " " + std::to_string(page.generation) + " obj <</Parent " +
           std::to_string(int64_t{page.parent} + edit_base(doc)) + " 0 R " + page.body +
           ">> endobj ";
}

bool pw_drop_empty_content(PwDocument* doc) {
    if (!pw_is_valid(doc) || doc->inStream == 0 || doc->contentStreams.empty()) return false;
    if (pw_out_stream_input(doc) > doc->contentLead) return false;
    int32_t number = doc->contentStreams.back();
    size_t index = static_cast<size_t>(number);
    if (index >= doc->objectOffsets.size() || doc->objectOffsets[index] < 0) return false;
    if (!pw_out_discard_from(doc, doc->objectOffsets[index])) return false;
    doc->objectOffsets[index] = -1;
    if (doc->lengthNumber > 0 && static_cast<size_t>(doc->lengthNumber) < doc->objectOffsets.size())
        doc->objectOffsets[static_cast<size_t>(doc->lengthNumber)] = -1;
    doc->contentStreams.pop_back();
    doc->contentFlags.pop_back();
    doc->inStream = 0;
    return true;
}

void pw_begin_element_content(PwDocument* doc, bool underContent) {
    if (!pw_is_valid(doc)) return;
    if (doc->inStream != 0 && pw_out_stream_input(doc) > doc->contentLead) pw_end_content(doc);
    if (doc->inStream == 0) pw_begin_content(doc);
    if (underContent && !doc->contentFlags.empty()) doc->contentFlags.back() = 1;
}

void pw_end_element_content(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    if (!pw_drop_empty_content(doc)) pw_end_content(doc);
    pw_begin_content(doc);
}
