// The incremental update of an opened document: the new page tree over all its pages, the
// Info dictionary, the catalog pointing at the new tree, and a cross-reference section with a
// trailer that continues the input's (/Prev, its own /ID). Also the temporary-name maker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class PdfDocument;
struct PwDocument;

// Writes the update when pages were rewritten or added. Every write is checked; on the first
// failure the file is truncated back to its length at open and false returned. A context on
// which nothing was drawn writes nothing (the file stays as it was) and returns true.
bool pw_edit_write_update(PwDocument* doc, PdfDocument* input);

// The trailer of an update.
struct PwUpdateTrailer {
    int64_t minimumSize = 0;  // /Size is at least this (else one past the highest number)
    int32_t infoNumber = 0, infoGeneration = 0;  // 0: no /Info
    int32_t rootNumber = 0, rootGeneration = 0;  // 0: no /Root
    int64_t prev = 0;                            // 0: no /Prev
    std::string encrypt;  // the /Encrypt value text ("n g R" or a dictionary); empty: none
    std::string extra;    // further entries, each ending in a blank
    // The /ID value text ("[<...><...>]") for the section's offset; empty function or text:
    // no /ID.
    std::function<std::string(int64_t xrefOffset)> id;
};
// Ends an update: "\r", the cross-reference section (every input object rewritten and every
// new number, free when never written; offsets less headerOffset), the trailer, startxref and
// "%%EOF". Returns false when the output failed.
bool pw_update_write_end(PwDocument* doc, int64_t headerOffset, const PwUpdateTrailer& trailer);
// Writes the update's Info dictionary under the input's own Info number and generation (its
// other entries, edit.infoExtra, kept), or under a new number; returns number and generation.
std::pair<int32_t, int32_t> pw_update_write_info(PwDocument* doc);
// "<hex>" of bytes, upper-case digits.
std::string pw_hex_string(const std::string& bytes);

// One kid of the update's page tree: an input page (number and stored generation) or a page
// added while editing (internal number).
struct EditPageKid {
    int32_t number = 0;
    int32_t generation = 0;
    bool added = false;
};

// Writes the tree over count kids with the leaf nodes given (one per ten kids) below parent
// (an internal number; -1 for the root); returns the internal number of its top node.
int32_t pw_edit_write_page_tree(PwDocument* doc, PdfDocument* input, int32_t parent,
                                const int32_t* leaves, const EditPageKid* kids, int32_t count,
                                int32_t firstPage);
// Writes one /Pages node; at a leaf, re-parents its kids that still name another parent.
void pw_edit_write_pages_node(PwDocument* doc, PdfDocument* input, int32_t number,
                              int32_t parent, const EditPageKid* kids, const int32_t* kidNumbers,
                              int32_t kidCount, int32_t pageCount, bool leaf, int32_t firstPage);
// Rewrites input page object kid (page number page) with /Parent set to leaf (internal): from
// the text this update wrote for it when there is one, else from the input's dictionary with
// its inherited attributes.
bool pw_edit_rewrite_old_page(PwDocument* doc, PdfDocument* input, const EditPageKid& kid,
                              int32_t leaf, int page);
// Sets the /Parent of a page added while editing and writes its deferred object.
bool pw_edit_patch_new_page(PwDocument* doc, int32_t number, int32_t leaf);

// Five letters from the tick count (the last five decimal digits, each mapped through
// "XVUTEQYONMLGIHJZFSDCBARKWP"; missing digits count as NUL) and a NUL.
void pw_make_temp_name(char name[6], uint32_t tickCount);
// Creates a new file named prefix + five letters + suffix exclusively, trying other names
// while the name exists; returns its path, or empty when no file could be created.
std::string pw_create_temp_file(const std::string& prefix, const std::string& suffix);
