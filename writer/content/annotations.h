// Links and other annotations of the page being written: collected while the page is open,
// referred to from the page's /Annots (new, edited and appended pages) and written as
// annotation objects when the page ends. Border style, width, colour and dash of new
// annotations come from defaults kept per document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/PwDocument.h"
#include "writer/file_structure.h"

enum PwAnnotKind : int32_t {
    PwAnnotTextNote = 0,
    PwAnnotLocalLink = 1,   // a page of this document
    PwAnnotRemoteLink = 2,  // a page of another PDF file
    PwAnnotUriLink = 3,
    PwAnnotLaunchLink = 4,
    PwAnnotAttachment = 5,
};

enum PwBorderStyle : int32_t {
    PwBorderSolid = 0,
    PwBorderDashed = 1,
    PwBorderBeveled = 2,
    PwBorderInset = 3,
    PwBorderUnderline = 4,
};

enum PwDestKind : int32_t {
    PwDestRetain = 0,
    PwDestFitPage = 1,
    PwDestFitWidth = 2,
    PwDestFitHeight = 3,
    PwDestFitBBox = 4,
};

// The highest page number a link may name (a destination page above the pages written so far
// reserves its number, so the page list grows to reach it).
inline constexpr int32_t kPwMaxLinkPage = 1 << 23;

struct PwAnnotBorder {
    int32_t style = PwBorderSolid;
    float width = 1;
    float r = 0, g = 0, b = 0;
    float dashOn = 3, dashOff = 3;
};

// One annotation of the current page. Texts are owned (allocated through the document's
// hooks); null when absent.
struct PwAnnotation {
    int32_t kind = PwAnnotLocalLink;
    float llx = 0, lly = 0, urx = 0, ury = 0;
    int32_t objectNumber = 0;  // internal number, assigned when /Annots is written
    PwAnnotation* next = nullptr;
    int32_t icon = 6;          // index into the icon names; 6 "Note"
    char* target = nullptr;    // file name or URI
    char* contents = nullptr;  // notes and attachments
    char* mimeType = nullptr;
    char* title = nullptr;
    int32_t open = 0;  // notes
    int32_t destKind = PwDestRetain;
    int32_t page = 1;            // 1-based
    int32_t embeddedNumber = 0;  // attachments: the embedded file's object (internal number)
    PwAnnotBorder border;
};

// The annotation module's state (doc->annotations): the border defaults and the current
// page's list in creation order.
struct PwAnnotState {
    PwAnnotBorder defaults;
    PwAnnotation* first = nullptr;
    PwAnnotation* last = nullptr;
    // Local links to pages not written when their page ended: written at document end (copies
    // without texts, numbers assigned).
    std::vector<PwAnnotation> pendingLinks;
    // The top of every new page written so far, by page number (index 0 unused).
    std::vector<float> pageTops;
};

// The annotation module: defaults at document start, the list emptied at page start, /Annots
// in the page dictionary, the objects after it, the list freed when the page is done.
extern const PwModule kPwAnnotationModule;

// Border style names ("S", "D", "B", "I", "U") and icon names ("Graph" .. "Help"); null for
// an index outside the table.
const char* pw_border_style_name(int style);
const char* pw_annotation_icon_name(int icon);

// --- Public calls (scope page; coordinates in default user space) -------------------------

// Link to page (1-based) of this document; destination "retain" (null), "fitpage",
// "fitwidth", "fitheight" or "fitbbox".
void pw_add_goto_link(PwDocument* doc, float llx, float lly, float urx, float ury, int page,
                      const char* destination);
// Link to page of another PDF file; a null destination means "fitpage".
void pw_add_remote_goto_link(PwDocument* doc, float llx, float lly, float urx, float ury,
                             const char* fileName, int page, const char* destination);
void pw_add_uri_link(PwDocument* doc, float llx, float lly, float urx, float ury, const char* uri);
// A launch action: the file name is written into the PDF, never run.
void pw_add_launch_action(PwDocument* doc, float llx, float lly, float urx, float ury,
                          const char* fileName);
// Border of annotations created afterwards: style "solid" (null) or "dashed", width >= 0.
// Scope document or page.
void pw_set_annotation_border(PwDocument* doc, const char* style, float width);

// --- Internal ----------------------------------------------------------------------------

void pw_init_annotation_defaults(PwDocument* doc);
// A new node with the given kind and rectangle, the border defaults copied into it, appended
// to the page's list. Returns the node (owned by the list), or null when it cannot be made.
PwAnnotation* pw_append_annotation(PwDocument* doc, int kind, float llx, float lly, float urx,
                                   float ury);
// Copies a text into memory allocated through the document's hooks; null for null.
char* pw_annotation_strdup(PwDocument* doc, const char* text);

// "/Annots[N 0 R ...] " for a new page (nothing for an empty list); assigns the numbers.
void pw_write_annots_array(PwDocument* doc, std::string& pageText);
// Merges the new annotations' references into the /Annots of an edited page's dictionary
// text ("<< ... >>", or only its entries when entriesOnly). A reference to an array object is
// replaced by that array read through reader (else through the edit context's input); a lone
// reference to an annotation is wrapped into an array; any other value is replaced by a new
// array. Without /Annots the entry is added at the end of the dictionary. Assigns the numbers.
void pw_merge_annots_append(PwDocument* doc, std::string& pageText, bool entriesOnly = false,
                            const PwObjectTextReader& reader = nullptr);
// The same for an appended page; reader reads the input file's objects.
void pw_merge_annots(PwDocument* doc, std::string& pageText, const PwObjectTextReader& reader);
// Writes the objects of the nodes that received a number, in list order; a local link to a
// page not written yet waits for pw_write_pending_links.
void pw_write_annotations(PwDocument* doc);
// Document end: the waiting local links, each to its page when it was written, else reported
// and dropped (the object becomes null).
void pw_write_pending_links(PwDocument* doc);
void pw_write_border(PwDocument* doc, const PwAnnotation& annot);
// True when the current page's list holds an annotation.
bool pw_page_has_annotations(const PwDocument* doc);
// Page start: the list becomes empty (nodes still held are freed).
void pw_clear_annotations(PwDocument* doc);
// Frees every node and its texts; the list is empty afterwards.
void pw_free_annotations(PwDocument* doc);
void pw_drop_annotations(PwDocument* doc);
