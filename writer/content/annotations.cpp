/*
 * Keeps the current page's link annotations as a singly linked list, together with border
 * defaults, pending links and the top heights of pages, in per-document state created on first
 * use. Each public call checks the scope and validates its destination and page, then appends a
 * node whose strings are copied through the document's allocHook. Nodes and strings are released
 * through freeHook. The module table hooks the list into the document's life: a page start empties
 * it and records the page height, page dictionary writing gives each node an object number in
 * /Annots, and deleting the context releases the state.
 */
#include "writer/content/annotations.h"

#include <cstring>
#include <new>

#include "writer/append.h"
#include "writer/output_stream.h"

namespace {

// Indexed by border-style code 0 to 4 through pw_border_style_name.
const char* const kBorderStyleNames[] = {"S", "D", "B", "I", "U"};
// Eleven icon names, indexed by pw_annotation_icon_name.
const char* const kIconNames[] = {"Graph", "Paperclip", "Pushpin",      "Tag", "Comment", "Insert",
                                  "Note",  "Paragraph", "NewParagraph", "Key", "Help"};

PwAnnotState& state(PwDocument* doc) {
    // Created with new on first use. module_delete releases it with delete.
    if (!doc->annotations) doc->annotations = new PwAnnotState;
    return *doc->annotations;
}

void free_text(PwDocument* doc, char*& text) {
    // The pointer is cleared, so freeing the same field twice does nothing the second time.
    if (text) doc->freeHook(doc, text);
    text = nullptr;
}

void free_node(PwDocument* doc, PwAnnotation* node) {
    free_text(doc, node->target);
    free_text(doc, node->contents);
    free_text(doc, node->mimeType);
    free_text(doc, node->title);
    // The destructor is run by hand because the node was built with placement new in hook memory;
    // the block then goes back to freeHook.
    node->~PwAnnotation();
    doc->freeHook(doc, node);
}

// True when a link call may run now; reports a scope error otherwise.
bool in_page_scope(PwDocument* doc) {
    // An invalid document returns false without any report.
    if (!pw_is_valid(doc)) return false;
    if (pw_scope_top(doc) & PwScopePage) return true;
    pw_report_scope_error(doc);
    return false;
}

// The destination kind of a name, or -1 for an unknown name.
int destination_kind(const char* name, int absent) {
    // A null name takes the caller's default: retain for local links and fitpage for remote ones.
    // The index in names is the kind, so "fitwidth" gives 2. Matching is case-sensitive.
    if (!name) return absent;
    const char* const names[] = {"retain", "fitpage", "fitwidth", "fitheight", "fitbbox"};
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, names[i]) == 0) return i;
    return -1;
}

bool valid_page(PwDocument* doc, int page) {
    // Append mode writes no page tree: only the file's own pages can be named.
    int32_t last = doc->docMode == PwDocAppend ? pw_append_page_count(doc) : kPwMaxLinkPage;
    if (page >= 1 && page <= last) return true;
    pw_report_error(doc, PwErrValue);
    return false;
}

// A local link on an opened document may only name one of its pages.
bool valid_local_page(PwDocument* doc, int page) {
    // On an opened document, page numbers beyond oldPageCount are refused. Smaller ones, including
    // zero and negative numbers, go on to valid_page, which rejects anything below 1.
    if (doc->edit.document == nullptr || page <= doc->edit.oldPageCount) return valid_page(doc, page);
    pw_report_error(doc, PwErrValue);
    return false;
}

// Adds a link node with a copy of target; false (nothing added) when memory runs out.
bool add_link(PwDocument* doc, int kind, float llx, float lly, float urx, float ury,
              const char* target, int page, int destKind) {
    // The node is linked into the list before the target is copied, so it already counts as a page
    // annotation.
    PwAnnotation* node = pw_append_annotation(doc, kind, llx, lly, urx, ury);
    if (!node) return false;
    node->page = page;
    node->destKind = destKind;
    if (target) node->target = pw_annotation_strdup(doc, target);
    return true;
}

void module_init(PwDocument* doc) {
    // The list is freed first, then the defaults are reset, which also creates the state if
    // needed.
    pw_free_annotations(doc);
    pw_init_annotation_defaults(doc);
    state(doc).pendingLinks.clear();
    state(doc).pageTops.clear();
}

// Page start: the list empties; a new page's top is kept for "fitwidth" destinations.
void page_begin(PwDocument* doc) {
    pw_clear_annotations(doc);
    // Page tops are recorded only for new documents, and only for page numbers from 1 to
    // kPwMaxLinkPage.
    if (doc->edit.document != nullptr || doc->pageCount < 1 || doc->pageCount > kPwMaxLinkPage)
        return;
    std::vector<float>& tops = state(doc).pageTops;
    // The vector is indexed by page number, so index 0 is unused and gaps fill with 0. For
    // example, page 3 on an empty vector gives size 4 and sets tops[3].
    if (tops.size() <= size_t(doc->pageCount)) tops.resize(size_t(doc->pageCount) + 1, 0.0f);
    tops[size_t(doc->pageCount)] = doc->pageHeight;
}

void module_delete(PwDocument* doc) {
    // Nothing to release when the state was never created.
    if (!doc->annotations) return;
    pw_free_annotations(doc);
    delete doc->annotations;
    doc->annotations = nullptr;
}

PwModule make_module() {
    PwModule m;
    m.name = "annotations";
    m.initDocument = module_init;
    // Both freeDocument and pageDone free the list.
    m.freeDocument = pw_free_annotations;
    m.pageBegin = page_begin;
    m.pageDictEntries = pw_write_annots_array;
    m.pageObjects = pw_write_annotations;
    m.pageDone = pw_free_annotations;
    m.documentEnd = pw_write_pending_links;
    m.deleteContext = module_delete;
    return m;
}

}  // namespace

const PwModule kPwAnnotationModule = make_module();

const char* pw_border_style_name(int style) {
    // A code outside 0 to 4 gives null.
    return style >= 0 && style < 5 ? kBorderStyleNames[style] : nullptr;
}

const char* pw_annotation_icon_name(int icon) {
    return icon >= 0 && icon < 11 ? kIconNames[icon] : nullptr;
}

// --- Public calls -------------------------------------------------------------------------

void pw_add_goto_link(PwDocument* doc, float llx, float lly, float urx, float ury, int page,
                      const char* destination) {
    if (!in_page_scope(doc)) return;
    // A null destination keeps the current view (retain).
    int kind = destination_kind(destination, PwDestRetain);
    if (kind < 0) {
        pw_report_error(doc, PwErrValue);
        return;
    }
    if (!valid_local_page(doc, page)) return;
    // A local link stores no target, only the page and destination kind.
    add_link(doc, PwAnnotLocalLink, llx, lly, urx, ury, nullptr, page, kind);
}

void pw_add_remote_goto_link(PwDocument* doc, float llx, float lly, float urx, float ury,
                             const char* fileName, int page, const char* destination) {
    if (!in_page_scope(doc)) return;
    int kind = destination_kind(destination, PwDestFitPage);
    // The file name is required, while a null destination means fitpage.
    if (kind < 0 || !fileName) {
        pw_report_error(doc, PwErrValue);
        return;
    }
    // The page is checked with valid_page, so the opened-document limit of local links does not
    // apply here.
    if (!valid_page(doc, page)) return;
    add_link(doc, PwAnnotRemoteLink, llx, lly, urx, ury, fileName, page, kind);
}

void pw_add_uri_link(PwDocument* doc, float llx, float lly, float urx, float ury, const char* uri) {
    if (!in_page_scope(doc)) return;
    // A null or empty URI is refused. The page is fixed at 1 with retain, since a URI names no
    // page.
    if (!uri || !*uri) {
        pw_report_error(doc, PwErrValue);
        return;
    }
    add_link(doc, PwAnnotUriLink, llx, lly, urx, ury, uri, 1, PwDestRetain);
}

void pw_add_launch_action(PwDocument* doc, float llx, float lly, float urx, float ury,
                          const char* fileName) {
    if (!in_page_scope(doc)) return;
    // Only a null name is refused; an empty string is accepted.
    if (!fileName) {
        pw_report_error(doc, PwErrValue);
        return;
    }
    add_link(doc, PwAnnotLaunchLink, llx, lly, urx, ury, fileName, 1, PwDestRetain);
}

void pw_set_annotation_border(PwDocument* doc, const char* style, float width) {
    if (!pw_is_valid(doc)) return;
    // Allowed in document or page scope, so defaults set before a page starts apply to its links.
    if (!(pw_scope_top(doc) & (PwScopeDocument | PwScopePage))) {
        pw_report_scope_error(doc);
        return;
    }
    int code = -1;
    // A null style means solid. Any other name besides "dashed" is refused.
    if (!style || std::strcmp(style, "solid") == 0)
        code = PwBorderSolid;
    else if (std::strcmp(style, "dashed") == 0)
        code = PwBorderDashed;
    if (code < 0 || !(width >= 0)) {  // also refuses NaN
        pw_report_error(doc, PwErrValue);
        return;
    }
    // Only nodes appended later are affected, because each node copies the defaults when it is
    // created.
    PwAnnotBorder& defaults = state(doc).defaults;
    defaults.style = code;
    defaults.width = width;
}

// --- List ---------------------------------------------------------------------------------

void pw_init_annotation_defaults(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // This call also creates the state when it does not exist yet.
    state(doc).defaults = PwAnnotBorder{};
}

char* pw_annotation_strdup(PwDocument* doc, const char* text) {
    if (!pw_is_valid(doc) || !text) return nullptr;
    // The size includes the terminating zero byte.
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(doc->allocHook(doc, size, "annotation text"));
    // Returns null when the hook gives no memory.
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

PwAnnotation* pw_append_annotation(PwDocument* doc, int kind, float llx, float lly, float urx,
                                   float ury) {
    if (!pw_is_valid(doc)) return nullptr;
    void* block = doc->allocHook(doc, sizeof(PwAnnotation), "annotation");
    if (!block) return nullptr;
    PwAnnotState& s = state(doc);
    // The node is built in hook memory and must be released by free_node, not delete.
    PwAnnotation* node = new (block) PwAnnotation;
    node->kind = kind;
    node->llx = llx;
    node->lly = lly;
    node->urx = urx;
    node->ury = ury;
    node->border = s.defaults;
    // Nodes are added at the tail, so the list keeps the order of the calls.
    if (s.last)
        s.last->next = node;
    else
        s.first = node;
    s.last = node;
    return node;
}

bool pw_page_has_annotations(const PwDocument* doc) {
    // No validity check is made: this only tests pointers and accepts a null document.
    return doc != nullptr && doc->annotations != nullptr && doc->annotations->first != nullptr;
}

void pw_clear_annotations(PwDocument* doc) { pw_free_annotations(doc); }

void pw_free_annotations(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->annotations) return;
    PwAnnotation* node = doc->annotations->first;
    while (node) {
        PwAnnotation* next = node->next;
        free_node(doc, node);
        node = next;
    }
    // Only the list is emptied; the state and its defaults stay.
    doc->annotations->first = doc->annotations->last = nullptr;
}

void pw_drop_annotations(PwDocument* doc) { pw_free_annotations(doc); }

// --- /Annots of a new page ----------------------------------------------------------------

void pw_write_annots_array(PwDocument* doc, std::string& pageText) {
    // With no nodes, nothing is written and the page gets no /Annots key.
    if (!pw_is_valid(doc) || !doc->annotations || !doc->annotations->first) return;
    pageText += "/Annots[";
    for (PwAnnotation* a = doc->annotations->first; a; a = a->next) {
        // Each node gets a new object number here. The reference adds edit.base, while the node
        // keeps the plain number; for example, number 5 with base 100 writes "105 0 R ".
        a->objectNumber = pw_new_object_id(doc);
        pageText += pw_format(doc, "%ld 0 R ", a->objectNumber + doc->edit.base);
    }
    pageText += "] ";
}
