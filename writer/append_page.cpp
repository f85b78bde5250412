// Drawing on the pages of an append-mode file and writing its update.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/Platform.h"
#include "reader/Md5.h"
#include "writer/PwDocument.h"
#include "writer/append.h"
#include "writer/content/annotations.h"
#include "writer/content/color.h"
#include "writer/content/content_util.h"
#include "writer/content/graphics_state.h"
#include "writer/content/resource_merge.h"
#include "writer/content/text.h"
#include "writer/edit_open.h"
#include "writer/edit_page.h"
#include "writer/edit_page_access.h"
#include "writer/edit_update.h"
#include "writer/encryption.h"
#include "writer/file_structure.h"
#include "writer/fonts/font_output.h"
#include "writer/images/image_xobject.h"
#include "writer/output_stream.h"
#include "writer/syntax.h"

namespace {

constexpr size_t npos = kPwSyntaxNpos;

bool in_append_mode(const PwDocument* doc) {
    return pw_is_valid(doc) && doc->docMode == PwDocAppend;
}

std::string entry(const std::string& text, size_t dict, const char* key) {
    size_t v = 0, e = 0, close = 0;
    if (!pw_syntax_find_key(text, dict, key, v, e, close)) return {};
    return text.substr(v, e - v);
}

std::string resolved(PwDocument* doc, std::string value) {
    int32_t n = 0, g = 0;
    for (int i = 0; i < 8 && pw_syntax_reference(value, 0, &n, &g) != npos; ++i)
        if (!pw_append_object_value(doc, n, value)) return {};
    return value;
}

bool read_box(PwDocument* doc, const std::string& text, size_t dict, const char* key,
              double box[4]) {
    std::string value = resolved(doc, entry(text, dict, key));
    size_t p = pw_syntax_skip_space(value, 0);
    if (p >= value.size() || value[p] != '[') return false;
    ++p;
    for (int i = 0; i < 4; ++i)
        if (!pw_syntax_number(value, p, &box[i], &p)) return false;
    return true;
}

// Page geometry of the stamp layer from the stored page text: /CropBox over /MediaBox.
void set_geometry(PwDocument* doc, const std::string& text, size_t dict) {
    double box[4] = {0, 0, 612, 792};
    if (!read_box(doc, text, dict, "/CropBox", box)) read_box(doc, text, dict, "/MediaBox", box);
    doc->stampPage.originX = pw_to_int(std::min(box[0], box[2]));
    doc->stampPage.originY = pw_to_int(std::min(box[1], box[3]));
    doc->pageWidth = static_cast<float>(std::abs(box[2] - box[0]));
    doc->pageHeight = static_cast<float>(std::abs(box[3] - box[1]));
    doc->stampPage.width = pw_to_int(doc->pageWidth);
    doc->stampPage.height = pw_to_int(doc->pageHeight);
    int64_t rotate = 0;
    pw_syntax_integer(resolved(doc, entry(text, dict, "/Rotate")), 0, &rotate, nullptr);
    doc->stampPage.rotation = snap_rotation(rotate);
    doc->pageRotation = doc->stampPage.rotation;
}

// The elements of an array value text (without its brackets); empty for anything else.
std::string array_elements(const std::string& value) {
    size_t p = pw_syntax_skip_space(value, 0);
    const size_t end = pw_syntax_object_end(value, p);
    if (end == npos || value[p] != '[') return {};
    return value.substr(p + 1, end - p - 2);
}

// Whether input object number is in use: a reference to a free or absent object reads as
// null, which has no place among a page's content streams.
bool object_in_use(const PwDocument* doc, int32_t number) {
    const std::vector<int64_t>& offsets = doc->edit.oldXrefOffsets;
    return number > 0 && size_t(number) < offsets.size() && offsets[size_t(number)] >= 0;
}

// The objects of a text of array elements without the references to objects not in use.
std::string without_free_references(const PwDocument* doc, const std::string& elements) {
    std::string kept;
    for (size_t p = pw_syntax_skip_space(elements, 0); p < elements.size();
         p = pw_syntax_skip_space(elements, p)) {
        const size_t end = pw_syntax_object_end(elements, p);
        if (end == npos) return kept + elements.substr(p);  // kept as it stands
        int32_t n = 0, g = 0;
        if (pw_syntax_reference(elements, p, &n, &g) != end || object_in_use(doc, n))
            kept += elements.substr(p, end - p) + " ";
        p = end;
    }
    return kept;
}

// The old content references: a stream reference, or an array's elements (an array that a
// reference names is read; a first element naming an array gives that array's elements).
std::string old_contents(PwDocument* doc, const std::string& value) {
    int32_t n = 0, g = 0;
    const size_t p = pw_syntax_skip_space(value, 0);
    if (pw_syntax_reference(value, p, &n, &g) != npos) {
        std::string target;
        if (pw_append_object_value(doc, n, target) && !array_elements(target).empty())
            return without_free_references(doc, array_elements(target));
        return without_free_references(doc, value.substr(p));
    }
    std::string elements = array_elements(value);
    const size_t first = pw_syntax_skip_space(elements, 0);
    const size_t after = pw_syntax_reference(elements, first, &n, &g);
    std::string target;
    if (after != npos && pw_append_object_value(doc, n, target) && !array_elements(target).empty())
        elements = array_elements(target) + " " + elements.substr(after);
    return without_free_references(doc, elements);
}

std::string new_contents(PwDocument* doc, const std::string& old) {
    std::string first, after;
    for (size_t i = 0; i < doc->contentStreams.size(); ++i) {
        std::string& to = doc->contentFlags[i] != 0 ? first : after;
        to += std::to_string(int64_t{doc->contentStreams[i]} + edit_base(doc)) + " 0 R ";
    }
    return "[ " + first + old_contents(doc, old) + " " + after + "] ";
}

void merge_resource_text(PwDocument* doc, std::string& resources) {
    resources = pw_merge_procset(doc, resources);
    pw_merge_font_resources(doc, resources);
    pw_merge_colorspace_resources(doc, resources);
    pw_merge_pattern_resources(doc, resources);
    pw_merge_xobject_resources(doc, resources);
}

// Merges the page's resources: in place for a dictionary, else into the referenced resources
// object (its latest merged copy), which the update writes once at its end.
void merge_resources(PwDocument* doc, std::string& text, size_t dict) {
    size_t v = 0, e = 0, close = 0;
    if (!pw_syntax_find_key(text, dict, "/Resources", v, e, close)) return;
    int32_t n = 0, g = 0;
    if (pw_syntax_reference(text, v, &n, &g) == npos) {
        std::string value = text.substr(v, e - v);
        merge_resource_text(doc, value);
        text.replace(v, e - v, value);
        return;
    }
    auto& rewrites = pw_cs(doc).resourceRewrites;
    for (PwResourceRewrite& r : rewrites) {
        if (r.number != n) continue;
        merge_resource_text(doc, r.dictText);
        return;
    }
    PwResourceRewrite rewrite;
    rewrite.number = n;
    if (!pw_append_object_value(doc, n, rewrite.dictText)) return;
    merge_resource_text(doc, rewrite.dictText);
    rewrites.push_back(std::move(rewrite));
}

int32_t object_generation(const std::string& text) {
    int64_t n = 0, g = 0;
    size_t p = 0;
    if (!pw_syntax_integer(text, 0, &n, &p) || !pw_syntax_integer(text, p, &g, nullptr)) return 0;
    return int32_t(g);
}

// The second /ID string: a digest of the section's offset, the file's length before the
// update, the time, the path and random bytes.
std::string new_id(PwDocument* doc, int64_t xrefOffset) {
    Md5Context md5;
    md5_init(&md5);
    uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = uint8_t(uint64_t(xrefOffset) >> (8 * i));
        bytes[8 + i] = uint8_t(uint64_t(doc->edit.openedLength) >> (8 * i));
    }
    md5_update(&md5, bytes, 16);
    md5_update(&md5, reinterpret_cast<const uint8_t*>(doc->idName.data()), doc->idName.size());
    pw_md5_time_and_random(&md5);
    uint8_t digest[16];
    md5_final(digest, &md5);
    std::string second = pw_hex_string(std::string(reinterpret_cast<char*>(digest), 16));
    // The first string stays as it stood whenever the file had one, an empty one included:
    // an encrypted file's key derives from it. (The file-identifier slots of an append-mode
    // context are filled only from the file's own /ID.)
    const PwEditState& e = doc->edit;
    if (!doc->crypt.fileIdMade) return "[" + second + second + "]";
    return "[" + (e.oldIdLiteral ? "(" + e.oldIdText + ")" : "<" + e.oldIdText + ">") + second +
           "]";
}

PwUpdateTrailer append_trailer(PwDocument* doc, int32_t infoNumber, int32_t infoGeneration) {
    const PwEditState& e = doc->edit;
    PwUpdateTrailer t;
    t.minimumSize = int64_t{e.base} + 1;
    t.infoNumber = infoNumber;
    t.infoGeneration = infoGeneration;
    t.rootNumber = e.root;
    t.rootGeneration = e.rootGeneration;
    t.prev = e.prev;
    if (e.encryptNumber > 0)
        t.encrypt =
            std::to_string(e.encryptNumber) + " " + std::to_string(e.encryptGeneration) + " R";
    t.extra = "/Devirov " + std::to_string(e.openedLength) + " ";
    t.id = [doc](int64_t xrefOffset) { return new_id(doc, xrefOffset); };
    return t;
}

// Nothing of a failed update stays: the file returns to its length at open.
void truncate_update(PwDocument* doc) {
    if (doc->file) {
        std::fflush(doc->file);
        if (ftruncate(fileno(doc->file), off_t(doc->edit.openedLength)) != 0) pw_out_fail(doc);
    }
}

}  // namespace

int pw_append_begin_page(PwDocument* doc, int32_t index) {
    if (!in_append_mode(doc)) return 0;
    if (pw_scope_top(doc) != PwScopeDocument) {
        pw_report_scope_error(doc);
        return 0;
    }
    PwEditState& e = doc->edit;
    if (index < 0 || index >= pw_append_page_count(doc)) {
        pw_report_error(doc, PwErrValue);
        return 0;
    }
    const std::string& text = e.appendPageTexts[size_t(index)];
    const size_t dict = pw_syntax_object_dict(text);
    // A page without content or resources cannot be drawn on.
    if (dict == npos || entry(text, dict, "/Contents").empty() ||
        entry(text, dict, "/Resources").empty()) {
        pw_report_error(doc, PwErrOrder);
        return 0;
    }
    set_geometry(doc, text, dict);
    ++doc->pageCount;
    while (size_t(doc->pageCount) + 1 > doc->pageList.size()) pw_grow_page_list(doc);
    if (doc->pageList[size_t(doc->pageCount)] == -1) doc->pageList[size_t(doc->pageCount)] = -2;
    pw_reset_page_state(doc);
    edit_set_page_index(doc, index + 1);
    e.appendPage = index;
    pw_set_scope(doc, PwScopePage);
    pw_run_modules(doc, &PwModule::pageBegin);
    pw_begin_wrapped_contents(doc);
    return pw_out_failed(doc) ? 0 : 1;
}

int pw_append_finish_page(PwDocument* doc, int32_t index) {
    if (!in_append_mode(doc)) return 0;
    PwEditState& e = doc->edit;
    if (pw_scope_top(doc) != PwScopePage || index != e.appendPage) {
        pw_report_scope_error(doc);
        return 0;
    }
    pw_run_modules(doc, &PwModule::pageEnd);
    pw_reset_text_state(doc);
    pw_reset_color_state(doc);
    pw_end_content(doc);
    pw_set_scope(doc, PwScopeDocument);
    e.appendPage = -1;
    std::string text = e.appendPageTexts[size_t(index)];
    const int32_t number = e.appendPageNumbers[size_t(index)];
    size_t dict = pw_syntax_object_dict(text);
    size_t v = 0, end = 0, close = 0;
    if (dict != npos && pw_syntax_find_key(text, dict, "/Contents", v, end, close))
        text.replace(v, end - v, new_contents(doc, text.substr(v, end - v)));
    pw_merge_annots(doc, text, [doc](int32_t n, int32_t, std::string& out) {
        return pw_append_object_value(doc, n, out);
    });
    dict = pw_syntax_object_dict(text);
    if (dict != npos) merge_resources(doc, text, dict);
    const int32_t generation = object_generation(text);
    const int64_t offset = pw_out_tell(doc);
    pw_out_write(doc, text.data(), text.size());
    pw_set_xref_entry(doc, number, offset, generation, 1);
    e.appendPageTexts[size_t(index)] = std::move(text);
    pw_run_modules(doc, &PwModule::pageObjects);
    pw_run_modules(doc, &PwModule::pageDone);
    pw_out_flush(doc);
    return pw_out_failed(doc) ? 0 : 1;
}

void pw_finish_append(PwDocument* doc) {
    if (!in_append_mode(doc)) return;
    if (pw_out_failed(doc)) {
        truncate_update(doc);
        return;
    }
    pw_run_modules(doc, &PwModule::documentEnd);
    pw_write_resource_rewrites(doc, [doc](int32_t number, int64_t offset) {
        pw_set_xref_entry(doc, number, offset, 0, 1);
    });
    auto [infoNumber, infoGeneration] = pw_update_write_info(doc);
    if (!pw_update_write_end(doc, doc->edit.headerOffset,
                             append_trailer(doc, infoNumber, infoGeneration)))
        truncate_update(doc);
}
