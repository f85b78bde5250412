// The page and object import bridge: copies pages of an input document that the reader opened,
// and everything they reach, into a writer context that is writing a new file. Objects are
// renumbered into the output's numbering (generation 0), serialised from the reader's parsed
// objects and written as soon as they are finished (children before the objects that refer to
// them); stream data is copied raw from the input file in chunks, decrypted when the input is
// encrypted and encrypted again when the output is. Each input object is read at most once
// per output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/PdfObject.h"

class PdfDocument;
class PdfDict;
struct PwDocument;

// ---- registry and numbering (pdi_source.cpp) ----

// Registers an input file as an import source of doc and returns its 1-based index. Unless
// force is 1, an already registered source with the same file name (byte for byte) is reused.
// Returns 0 for an invalid context.
int pdi_register_source(PwDocument* doc, const std::string& fileName, int force);

// The output number of input object (num, gen) in the current source, allocated on first
// sight (*alreadyMapped 0) or reused (*alreadyMapped 1); alreadyMapped may be null. The map is
// keyed by number and generation: only the generation in use has an object, so numbers outside
// the input's table (see pdi_bind_source), references without an entry in it or with another
// generation (see pdi_input_has_object), or no current source, give -1 (written as null).
int32_t pdi_map_object(PwDocument* doc, PdfDocument* input, int32_t num, int32_t gen,
                       int* alreadyMapped);

// Binds the current source to the input it is copied from: the object map covers exactly the
// input's object numbers, so references beyond them are written as null.
void pdi_bind_source(PwDocument* doc, PdfDocument* input);

// ---- walks (pdi_walk.cpp) ----

// Copies page pageIndex (1-based) of input into doc as the output's next page: the page
// dictionary (without /Annots and /B unless the copy options ask for them), the inheritable
// attributes it lacks (/Resources, /Rotate, /CropBox, /MediaBox) taken from its nearest
// ancestor in the reader's page-tree chain, and every object they reach except other pages.
// A page the reader replaced by an empty page becomes a blank page of its size. Uses the
// current source. Returns 1, or 0 when the page could not be fetched.
int pdi_copy_page_objects(PdfDocument* input, PwDocument* doc, int pageIndex);

// Copies the input's catalog and what it reaches (pages, /Pages, and /Outlines, /Threads,
// /AcroForm, /Metadata, /ViewerPreferences, /StructTreeRoot unless their copy option is set,
// are not followed). The catalog's own text, without /Pages, is left in doc->pdi.importedCatalog.
// Uses the current source, registering the input's file when there is none. Returns 1, or 0
// when the input has no catalog dictionary.
int pdi_copy_catalog_objects(PdfDocument* input, PwDocument* doc);

// ---- emitting (pdi_emit.cpp) ----

// How one finished object is written.
enum PdiObjectKind : int { PdiPlainObject = 10, PdiStreamObject = 11, PdiPageObject = 12 };

// Entries added to a top-level dictionary while it is serialised (inherited page attributes).
using PdiExtraEntries = std::vector<std::pair<std::string, PdfObject>>;

// Rules for the top-level dictionary of an imported object.
struct PdiTopRules {
    int64_t streamLength = -1;  // >= 0: the first /Length is written as this integer, later
                                // /Length entries are left out
    int32_t pageParent = -1;    // >= 0: the first /Parent is written as "/Parent N 0 R";
                                // added after "<< " when the page has none
    const PdiExtraEntries* extra = nullptr;  // appended before ">> " (raw values, renumbered)
};

// Serialises the top-level dictionary of an imported object (mode 1 or -2) with rules.
void pdi_serialize_top_dict(PdfDocument* input, PwDocument* doc, const PdfDict* dict,
                            std::string& out, int mode, const PdiTopRules& rules);

// Serialises input object (num) as output object outNum and writes it to the output at once:
// "outNum 0 obj ... endobj ", stream data copied raw in chunks. A page object joins the output's
// page list and its /Parent names the leaf node the writer assigns. extra: the page's
// inherited entries (may be null). Returns 1, or 0 when writing failed.
int pdi_emit_object(PdfDocument* input, PwDocument* doc, const PdfObject& obj, int32_t num,
                    int32_t gen, int32_t outNum, PdiObjectKind kind,
                    const PdiExtraEntries* extra);

// Adds a blank page of the size of input page pageIndex's attributes (the empty page that the
// reader put in place of a page it could not read). Returns 1.
int pdi_add_blank_page(PwDocument* doc, PdfDocument* input, int pageIndex);

// Writes one finished object text to the output, recording its offset under outNum.
void pdi_flush_objects(PwDocument* doc, int32_t outNum, std::string_view text);

// ---- stream data (pdi_stream.cpp) ----

// Where a stream object's raw data lies in the input file and how it is read.
struct PdiStreamData {
    int64_t start = 0;        // absolute file offset of the first data byte
    int64_t length = 0;       // raw bytes, clamped to the bytes that exist
    bool decrypt = false;     // the reader decrypts this stream: copy it decrypted
    int64_t plainLength = 0;  // bytes after decryption (equals length when not decrypted)
    int64_t outLength = 0;    // bytes written to the output (after output encryption)
};

// Locates a stream object's data by the parser's window (never by searching the text).
PdiStreamData pdi_locate_stream_data(PdfDocument* input, PwDocument* doc, const PdfObject& obj,
                                     int32_t num, int32_t gen);

// Copies the data to the output in chunks (decrypting and encrypting as located). Writes
// exactly data.outLength bytes (zero-filled if the file ends early). Returns 1, or 0 when a
// read failed.
int pdi_copy_stream_data(PdfDocument* input, PwDocument* doc, const PdfObject& obj,
                         int32_t num, int32_t gen, const PdiStreamData& data);

// ---- output encryption (pdi_crypt.cpp) ----

// True when doc writes an encrypted file.
bool pdi_output_encrypts(PwDocument* doc);
// The bytes encrypted for the output stream's current object (RC4, or the AES form: vector
// and cipher text).
std::string pdi_encrypt_string(PwDocument* doc, std::string_view bytes);
// The output length of n plain bytes.
int64_t pdi_encrypted_length(PwDocument* doc, int64_t n);
// Sets the output stream's current object (strings and data of it are encrypted for it).
void pdi_set_current_object(PwDocument* doc, int32_t outNum);

// ---- page boxes and inherited attributes (pdi_boxes.cpp) ----

// The inheritable entries (/MediaBox, /CropBox, /Resources, /Rotate) that the page dictionary
// lacks, as the reader inherited them for page pageIndex along the page-tree path it used to
// reach the page (never by following /Parent). A page without any /MediaBox gets the reader's
// default one. Values are owned by the result (release with pdi_free_extra_entries).
PdiExtraEntries pdi_inherited_entries(PdfDocument* input, const PdfDict* page, int pageIndex);
// The same; the ancestors are not needed (kept for callers written against that form).
inline PdiExtraEntries pdi_inherited_entries(PdfDocument* input, const PdfDict* page,
                                             const std::vector<ObjectRef>&, int pageIndex)
{
    return pdi_inherited_entries(input, page, pageIndex);
}
void pdi_free_extra_entries(PdiExtraEntries& entries);

// ---- reading the input (pdi_input.cpp) ----

// The number of entries of the input's cross-reference table (object numbers 0..size-1).
int32_t pdi_input_table_size(PdfDocument* input);
// True when a reference (num, gen) names an object in use in the input's table: an entry
// that is not free, of that generation (any generation for a member of an object stream, as
// the reader fetches it so). Any other reference reads as null.
bool pdi_input_has_object(PdfDocument* input, int32_t num, int32_t gen);
// True when the input says object num is a page.
bool pdi_input_is_page_object(PdfDocument* input, int32_t num);
// The input's table, file name and catalog reference.
XrefTable* pdi_input_xref(PdfDocument* input);
std::string pdi_input_file_name(PdfDocument* input);
ObjectRef pdi_input_root(PdfDocument* input);
// Fetches object (num, gen) of the input into out (Null when it cannot be fetched).
PdfObject* pdi_input_fetch(PdfDocument* input, int32_t num, int32_t gen, PdfObject* out);
// Page pageIndex's reference and whether the reader replaced the page by an empty one. False
// when the index is out of range.
bool pdi_input_page(PdfDocument* input, int pageIndex, ObjectRef* ref, bool* placeholder);
// The same, also giving the page's ancestors in the reader's page tree, nearest first.
bool pdi_input_page(PdfDocument* input, int pageIndex, ObjectRef* ref,
                    std::vector<ObjectRef>* ancestors, bool* placeholder);
// A copy (owned by out) of page pageIndex's dictionary when it is written directly in its
// parent's /Kids and so has no object number of its own; false otherwise.
bool pdi_input_direct_page(PdfDocument* input, int pageIndex, PdfObject* out);
