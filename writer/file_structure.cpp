/*
 * Writes the body and closing parts of a PDF file. The header comes first, then numbered objects
 * whose offsets and generations are recorded in objectOffsets/objectGenerations as they are
 * written. Pages then open content streams, and ending a page writes its resources object at once.
 * Each page's dictionary text is held in pageObjects until pw_finish_new_file writes it after the
 * page tree and the catalog. The file ends with the cross-reference table, the trailer and the
 * file identifier. Edit and ProcSet helpers rewrite stored dictionary texts with the syntax
 * scanner, splicing in /Pages or ProcSet names.
 */
#include "writer/file_structure.h"

#include <charconv>
#include <cstring>

#include "platform/Platform.h"
#include "reader/Md5.h"
#include "writer/content/content_util.h"
#include "writer/doc_info.h"
#include "writer/edit_page.h"
#include "writer/encryption.h"
#include "writer/output_stream.h"
#include "writer/syntax.h"

namespace {

// The largest offset an xref entry can hold, since each entry has a fixed field of ten zero-padded
// digits.
constexpr int64_t kMaxXrefOffset = 9999999999;  // ten digits

// The offset added to internal object numbers whenever a number is written out. It is nonzero when
// new objects follow those of an opened input.
int32_t base(const PwDocument* doc) { return doc->edit.base; }

// --- Values of object texts (the writer's syntax scanner) -----------------------------------

constexpr size_t npos = std::string::npos;

// Returns the offset just past the name. The callers replace the text from there, so the name
// itself stays in place.
size_t findKey(const std::string& t, const char* key, int wantDepth) {
    return pw_syntax_find_name(t, key, wantDepth);
}

// A value located in an object text: [start, end) are byte offsets of its text. For a reference "n
// g R", reference is set and number/generation hold n and g.
struct Value {
    size_t start = 0, end = 0;
    bool reference = false;
    int32_t number = 0, generation = 0;
};

// The value that starts at the first token at or after i (cut short: up to the text's end).
Value parseValue(const std::string& t, size_t i) {
    // An empty value (start == end == text size) tells callers that nothing follows the key.
    Value v;
    v.start = pw_syntax_skip_space(t, i);
    if (v.start >= t.size()) {
        v.end = v.start;
        return v;
    }
    size_t r = pw_syntax_reference(t, v.start, &v.number, &v.generation);
    v.reference = r != npos;
    // A value that is not a reference ends where the scanner closes the object, with balanced
    // delimiters for dictionaries and arrays. If the scanner finds no end, the value runs to the
    // end of the text.
    v.end = v.reference ? r : pw_syntax_object_end(t, v.start);
    if (v.end == npos) v.end = t.size();
    return v;
}

// "612.000000": the runtime's "%f" in the C locale.
std::string fixed6(double value) {
    // For example, 612 gives "612.000000". If the conversion fails, for instance because the
    // buffer is too small, the zero text is written instead.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(text, result.ptr);
}

void appendBox(std::string& text, const char* key, const float box[4], PwDocument* doc) {
    // A box of all zeros means the box was never set, so no entry is written. An inverted box
    // (lower-left not below and left of upper-right) is reported but still written.
    if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) return;
    if (!(box[0] < box[2] && box[3] > box[1])) pw_report_error(doc, PwErrValue);
    text += key;
    text += '[';
    for (int i = 0; i < 4; ++i) {
        text += fixed6(box[i]);
        text += i < 3 ? ' ' : ']';
    }
    text += ' ';
}

void ensureObject(PwDocument* doc, int32_t n) {
    if (n < 0) return;
    // The table grows from 2048 entries by doubling. For example, n = 2048 needs 2049 slots, so it
    // grows to 4096. New slots get offset -1, meaning not written, and generation 0.
    size_t need = size_t(n) + 1;
    if (need <= doc->objectOffsets.size()) return;
    size_t size = doc->objectOffsets.empty() ? 2048 : doc->objectOffsets.size();
    while (size < need) size *= 2;
    doc->objectOffsets.resize(size, -1);
    doc->objectGenerations.resize(size, 0);
}

void checkPageSize(PwDocument* doc, float width, float height) {
    // NaN fails both tests, so it is reported like a non-positive size.
    if (!(width > 0) || !(height > 0)) pw_report_error(doc, PwErrValue);
    auto outside = [&](float lo, float hi) {
        return !(width >= lo && width <= hi) || !(height >= lo && height <= hi);
    };
    // Compatibility 13 and above checks 3..14400 units. Compatibility 12 checks 72..3240 units and
    // reports a different error class. Lower levels have no range check.
    if (doc->compatibility >= 13) {
        if (outside(3, 14400)) pw_report_error(doc, PwErrPageSize);
    } else if (doc->compatibility == 12) {
        if (outside(72, 3240)) pw_report_error(doc, PwErrOrder);
    }
}

void writeXrefEntry(std::string& out, int64_t offset, int32_t generation, bool used) {
    // Each entry is 20 bytes: ten offset digits, a space, five generation digits, a space, the n/f
    // letter and two end bytes. Unused entries are written as zeros with "f".
    pw_format_integer(out, used ? offset : 0, 10, '0', 10);
    out += ' ';
    pw_format_integer(out, used ? generation : 0, 5, '0', 10);
    out += used ? " n\r\r" : " f\r\r";
}

// Fails the document when an offset does not fit the table's ten digits.
bool offsetFits(PwDocument* doc, int64_t offset) {
    if (offset <= kMaxXrefOffset) return true;
    pw_out_fail(doc);
    return false;
}

void writeHexId(PwDocument* doc, const uint8_t first[16], const uint8_t second[16],
                const char* open) {
    pw_out_puts(doc, open);
    pw_out_hex(doc, first, 16, true);
    pw_out_puts(doc, "><");
    pw_out_hex(doc, second, 16, true);
    pw_out_puts(doc, ">] ");
}

// The identifier of an unencrypted file: the Info values fed while Info was written, the
// xref offset, the output name, the time and 16 random bytes.
void writeUnencryptedId(PwDocument* doc, int64_t xref) {
    uint8_t bytes[8];
    // The xref offset is fed low byte first, always as 8 bytes. A different file layout therefore
    // gives a different identifier.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(uint64_t(xref) >> (8 * i));
    md5_update(&doc->md5, bytes, 8);
    // The output name "-" is left out of the digest.
    if (doc->idName != "-")
        md5_update(&doc->md5, reinterpret_cast<const uint8_t*>(doc->idName.data()),
                   doc->idName.size());
    pw_md5_time_and_random(&doc->md5);
    uint8_t digest[16];
    md5_final(digest, &doc->md5);
    // Both halves of /ID carry the same digest.
    writeHexId(doc, digest, digest, "/ID[<");
}

void writeCatalog(PwDocument* doc, int32_t root) {
    // A catalog number reserved earlier is reused. Otherwise pw_begin_object takes a new one.
    doc->catalogNumber = pw_begin_object(doc, doc->catalogNumber);
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /Catalog ");
    if (doc->metadataNumber > 0) pw_out_printf(doc, "/Metadata %ld 0 R ", doc->metadataNumber + base(doc));
    if (doc->threadsNumber > 0) pw_out_printf(doc, "/Threads %ld 0 R ", doc->threadsNumber + base(doc));
    int pages = doc->edit.oldPageCount + doc->pageCount;
    // The requested page is clamped to 1..pages, where pages counts old input pages plus new ones.
    // For example, 0 becomes 1, and 40 with 12 pages becomes 12.
    int page = doc->openActionPage < 1 ? 1 : doc->openActionPage > pages ? pages : doc->openActionPage;
    int kind = doc->openActionKind;
    // Kind 0 (no explicit view) writes an open action only when the page is not the first. Kinds
    // 1..4 always write one.
    if (pages > 0 && ((kind >= 1 && kind <= 4) || (kind == 0 && page > 1))) {
        static const char* const kForms[] = {"/OpenAction[%ld 0 R /Fit] ", "/OpenAction[%ld 0 R /Fit] ",
                                             "/OpenAction[%ld 0 R /FitH] ",
                                             "/OpenAction[%ld 0 R /FitV 0] ",
                                             "/OpenAction[%ld 0 R /FitB] "};
        // Only new pages, whose numbers are in pageList (1-based), can be targets. A page number
        // pointing into the old input writes nothing.
        if (page <= doc->pageCount && doc->pageList[size_t(page)] > 0)
            pw_out_printf(doc, kForms[kind], doc->pageList[size_t(page)] + base(doc));
    }
    static const char* const kModes[] = {"/PageMode /UseNone ", "/PageMode /UseOutlines ",
                                         "/PageMode /UseThumbs ", "/PageMode /FullScreen ",
                                         "/PageMode /UseOC ", "/PageMode /UseAttachments "};
    // pageMode is 1-based: 1 gives UseNone and 6 gives UseAttachments. Other values write no
    // /PageMode.
    if (doc->pageMode >= 1 && doc->pageMode <= 6) pw_out_puts(doc, kModes[doc->pageMode - 1]);
    if (int v = doc->viewerPreferences) {
        pw_out_puts(doc, "/ViewerPreferences <<");
        static const std::pair<int, const char*> kPrefs[] = {
            {0x1000, "/HideToolbar true "},  {0x2000, "/HideMenubar true "},
            {0x4000, "/HideWindowUI true "}, {0x8000, "/FitWindow true "},
            {0x10000, "/CenterWindow true "}};
        for (const auto& [bit, text] : kPrefs)
            if (v & bit) pw_out_puts(doc, text);
        // 0x1F000 is the union of the five bits above. DisplayDocTitle is written when its own bit
        // 0x20000 is set, or when none of the five are set.
        if ((v & 0x20000) || !(v & 0x1F000)) pw_out_puts(doc, "/DisplayDocTitle true ");
        pw_out_puts(doc, ">> ");
    }
    if (!doc->uriBase.empty()) {
        pw_out_puts(doc, "/URI<</Base ");
        pw_out_literal(doc, doc->uriBase.data(), doc->uriBase.size());
        pw_out_puts(doc, ">> ");
    }
    pw_out_printf(doc, "/Pages %ld 0 R ", root + base(doc));
    pw_write_outlines_entry(doc);
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "endobj ");
    // The outline objects follow the catalog's endobj. The /Outlines entry itself was written
    // inside the dictionary above.
    pw_write_outlines(doc);
}

void writeImportedCatalog(PwDocument* doc, int32_t root) {
    // The stored text is moved out and reset, so an imported catalog is used at most once.
    std::string text = std::move(*doc->pdi.importedCatalog);
    doc->pdi.importedCatalog.reset();
    int64_t number = 0, generation = 0;
    size_t numberEnd = 0;
    // The text must start with "number generation". The number must fit int32 and the generation
    // must be in 0..65535, else the number is zeroed and the text is treated as unusable.
    if (!pw_syntax_integer(text, 0, &number, &numberEnd) ||
        !pw_syntax_integer(text, numberEnd, &generation, nullptr) || number > INT32_MAX ||
        generation < 0 || generation > 65535)
        number = 0;
    size_t open = pw_syntax_object_dict(text);
    if (number <= 0 || open == std::string::npos) {  // unusable: write a catalog of our own
        writeCatalog(doc, root);
        return;
    }
    // The imported number is kept, turned back into an internal number, and its offset is recorded
    // with the imported generation.
    doc->catalogNumber = int32_t(number) - base(doc);
    pw_set_object_offset(doc, doc->catalogNumber, pw_out_tell(doc), int32_t(generation));
    // open is the offset of "<<". /Pages is spliced right after those two bytes, and the rest of
    // the text follows unchanged.
    pw_out_write(doc, text.data(), open + 2);
    pw_out_printf(doc, " /Pages %ld 0 R ", root + base(doc));
    pw_out_write(doc, text.data() + open + 2, text.size() - open - 2);
}

// Every group of ten pages needs its leaf node; assign any that are missing.
void completeLeaves(PwDocument* doc) {
    // One leaf per ten pages, rounded up. For example, 23 pages need 3 leaves.
    size_t needed = size_t(doc->pageCount + 9) / 10;
    if (doc->leafNodes.size() < needed) doc->leafNodes.resize(needed, 0);
    for (size_t i = 0; i < needed; ++i)
        if (doc->leafNodes[i] <= 0) doc->leafNodes[i] = pw_new_object_id(doc);
}

void rewriteHeader(PwDocument* doc) {
    // The header may declare an older compatibility than the one reached while writing. It is
    // replaced only when the two differ.
    if (doc->compatibility == doc->headerCompatibility) return;
    PwOutStream* s = doc->out;
    std::string header = pw_header_text(doc->compatibility);
    // Nothing has left the buffer yet, so the first kPwHeaderLength bytes can be overwritten in
    // memory.
    if (s->written == 0 && s->position >= kPwHeaderLength) {  // still in the buffer: patch it
        std::memcpy(s->buffer, header.data(), kPwHeaderLength);
        doc->headerCompatibility = doc->compatibility;
        return;
    }
    if (!doc->writeCallback) return;
    if (!pw_out_flush(doc)) return;
    // Rewriting in place needs a seekable output. The header text has the same length for every
    // compatibility, so no recorded offset shifts.
    if (!doc->seekCallback || doc->fileName == "-") return;  // cannot seek: keep the old header
    if (doc->seekCallback(doc, 0, 0) != 1) {
        pw_out_fail(doc);
        return;
    }
    pw_write_header(doc);
    pw_out_flush(doc);
}

}  // namespace

// --- Header and objects -------------------------------------------------------------------

std::string pw_header_text(int compatibility) {
    // 20 is the only 2.0 form. Any value outside 10..18 falls back to 14. For example, 17 gives
    // "%PDF-1.7" and 9 gives "%PDF-1.4".
    if (compatibility == 20) return "%PDF-2.0 %\xE2\xE3\xCF\xD3\r";
    if (compatibility < 10 || compatibility > 18) compatibility = 14;
    std::string text = "%PDF-1.";
    text += char('0' + compatibility - 10);
    text += " %\xE2\xE3\xCF\xD3\r";
    return text;
}

void pw_write_header(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    std::string text = pw_header_text(doc->compatibility);
    pw_out_write(doc, text.data(), text.size());  // raw: never through the formatter
    // Recorded so rewriteHeader can tell whether the compatibility changed after the header was
    // written.
    doc->headerCompatibility = doc->compatibility;
}

int32_t pw_new_object_id(PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    int32_t n = ++doc->lastObject;
    ensureObject(doc, n);
    // Offset -1 marks a number reserved but not yet written. If it is never written, the xref
    // lists it as free.
    doc->objectOffsets[size_t(n)] = -1;
    doc->objectGenerations[size_t(n)] = 0;
    return n;
}

int32_t pw_begin_object(PwDocument* doc, int32_t n) {
    if (!pw_is_valid(doc)) return 0;
    // n <= 0 takes a new number. A larger n is accepted as given and raises lastObject, so the
    // xref covers it.
    if (n <= 0) n = pw_new_object_id(doc);
    ensureObject(doc, n);
    if (n > doc->lastObject) doc->lastObject = n;
    doc->objectOffsets[size_t(n)] = pw_out_tell(doc);
    doc->objectGenerations[size_t(n)] = 0;
    pw_out_printf(doc, "%ld 0 obj ", n + base(doc));
    return n;
}

void pw_set_object_offset(PwDocument* doc, int32_t n, int64_t offset, int32_t generation) {
    // Non-positive numbers are ignored.
    if (!pw_is_valid(doc) || n <= 0) return;
    ensureObject(doc, n);
    if (n > doc->lastObject) doc->lastObject = n;
    doc->objectOffsets[size_t(n)] = offset;
    doc->objectGenerations[size_t(n)] = generation;
}

// --- Streams ------------------------------------------------------------------------------

PwStreamObject pw_begin_stream_object(PwDocument* doc, int32_t n, const std::string& entries) {
    PwStreamObject stream;
    if (!pw_is_valid(doc)) return stream;
    stream.number = pw_begin_object(doc, n);
    pw_out_puts(doc, " <<");
    pw_out_write(doc, entries.data(), entries.size());
    // /Length is an indirect object because the length is only known once the stream ends. Its
    // number is taken after the stream's own number.
    stream.lengthNumber = pw_new_object_id(doc);
    pw_out_printf(doc, "/Length %ld 0 R ", stream.lengthNumber + base(doc));
    if (doc->compression != 0) pw_out_puts(doc, "/Filter /FlateDecode ");
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, " stream\r\n");
    // Compression (and encryption) start only after " stream\r\n", so the dictionary stays plain.
    // start is taken after this call, so it counts only stream data.
    pw_out_begin_deflate(doc, stream.number, 0);
    stream.start = pw_out_tell(doc);
    return stream;
}

void pw_end_stream_object(PwDocument* doc, const PwStreamObject& stream) {
    if (!pw_is_valid(doc) || stream.number == 0) return;
    // Pending compressed bytes are flushed before the end offset is read. Without this the length
    // would miss them.
    pw_out_end_deflate(doc);
    int64_t end = pw_out_tell(doc);
    pw_out_puts(doc, "\rendstream ");
    pw_out_puts(doc, "endobj ");
    pw_begin_object(doc, stream.lengthNumber);
    // The length object is written right after the stream, holding end minus start.
    pw_out_printf(doc, "%ld ", end - stream.start);
    pw_out_puts(doc, "endobj ");
}

int pw_begin_content(PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    // A stream already open is kept: the call returns the current count without opening another.
    if (doc->inStream) return int(doc->contentStreams.size());
    PwStreamObject stream = pw_begin_stream_object(doc, 0, "");
    doc->contentStreams.push_back(stream.number);
    // contentFlags runs parallel to contentStreams, one entry per stream.
    doc->contentFlags.push_back(0);
    doc->lengthNumber = stream.lengthNumber;
    doc->contentStart = stream.start;
    doc->inStream = 1;
    // Streams added to an existing page start on a new line: the old content before them may
    // end in a comment without a line end, and readers join a page's streams.
    doc->contentLead = doc->edit.document != nullptr ? 1 : 0;
    if (doc->contentLead != 0) pw_out_puts(doc, "\n");
    return int(doc->contentStreams.size());
}

void pw_end_content(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->inStream) return;
    // Modules run while inStream is still set and before the deflate ends, so what they write
    // lands inside this stream.
    pw_run_modules(doc, &PwModule::contentEnd);
    doc->inStream = 0;
    PwStreamObject stream;
    stream.number = doc->contentStreams.back();
    stream.lengthNumber = doc->lengthNumber;
    stream.start = doc->contentStart;
    pw_end_stream_object(doc, stream);
}

// --- Pages --------------------------------------------------------------------------------

void pw_grow_page_list(PwDocument* doc) {
    // The list starts at 512 slots and doubles. New slots hold -1, meaning no object number yet.
    size_t size = doc->pageList.empty() ? 512 : doc->pageList.size() * 2;
    doc->pageList.resize(size, -1);
}

void pw_grow_page_object_list(PwDocument* doc) {
    doc->pageObjects.reserve(doc->pageObjects.empty() ? 512 : doc->pageObjects.capacity() * 2);
}

void pw_reset_page_state(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    doc->thumbNumber = -1;
    doc->contentStreams.clear();
    doc->contentFlags.clear();
    doc->inStream = 0;
    doc->procSetBits = 0;
    for (float* box : {doc->cropBox, doc->bleedBox, doc->trimBox, doc->artBox})
        std::fill(box, box + 4, 0.0f);
}

void pw_begin_page(PwDocument* doc, float width, float height, int insertPosition) {
    if (!pw_is_valid(doc)) return;
    // Append mode writes no page tree: only existing pages can be drawn on there.
    if (!(pw_scope_top(doc) & PwScopeDocument) || doc->docMode == PwDocAppend) {
        pw_report_scope_error(doc);
        return;  // no document, a page already open, or append mode
    }
    // A page inserted into an opened input is refused as drawing on it is.
    if (doc->edit.document && pw_edit_refuses_update(doc->edit.document, doc)) return;
    checkPageSize(doc, width, height);
    // Insertion is honoured only when updating an opened input (positive base) and the position
    // names an existing old page. Any other value appends.
    if (doc->edit.base <= 0 || insertPosition < 1 || insertPosition > doc->edit.oldPageCount)
        insertPosition = 0;
    doc->insertPosition = insertPosition;
    ++doc->pageCount;
    while (size_t(doc->pageCount) + 1 > doc->pageList.size()) pw_grow_page_list(doc);
    // A slot that already holds a number, assigned ahead of time, is used as is.
    if (doc->pageList[size_t(doc->pageCount)] == -1) {
        int32_t number = pw_new_object_id(doc);
        if (insertPosition) {
            // Slots insertPosition..pageCount-1 move up by one, and the new number takes
            // insertPosition. For example, with pageCount 3 and position 1, slots 1,2 move to 2,3
            // and slot 1 gets the new page.
            auto at = doc->pageList.begin() + insertPosition;
            std::move_backward(at, doc->pageList.begin() + doc->pageCount,
                               doc->pageList.begin() + doc->pageCount + 1);
            *at = number;
        } else {
            doc->pageList[size_t(doc->pageCount)] = number;
        }
    }
    doc->stampPage.originX = 0;
    doc->stampPage.originY = 0;
    doc->stampPage.width = pw_to_int(width);
    doc->stampPage.height = pw_to_int(height);
    doc->pageWidth = width;
    doc->pageHeight = height;
    pw_reset_page_state(doc);
    pw_set_scope(doc, PwScopePage);
    pw_run_modules(doc, &PwModule::pageBegin);
    pw_begin_content(doc);
}

void pw_end_page(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    int top = pw_scope_top(doc);
    // With no page open, nothing is closed. Any other scope than the page itself, such as a nested
    // one, is reported but the page is still ended.
    if (top & (PwScopeObject | PwScopeDocument)) {  // no page is open
        pw_report_scope_error(doc);
        return;
    }
    if (top != PwScopePage) pw_report_scope_error(doc);
    pw_run_modules(doc, &PwModule::pageEnd);
    pw_end_content(doc);

    // An inserted page lives in the slot it was inserted at. An appended one lives in the last
    // slot.
    int slot = doc->insertPosition ? doc->insertPosition : doc->pageCount;
    int32_t number = doc->pageList[size_t(slot)] + base(doc);
    int32_t parent = doc->insertPosition ? pw_page_parent(doc, doc->insertPosition)
                                         : pw_next_page_parent(doc);
    // The page dictionary is built as text now but written only by pw_finish_new_file, after the
    // page tree and catalog.
    std::string text = pw_format(doc, "%ld 0 obj ", number);
    text += " <<";
    text += pw_format(doc, "/Parent %ld     0 R ", parent + base(doc));
    text += "/MediaBox[0 0 " + fixed6(doc->pageWidth) + " " + fixed6(doc->pageHeight) + "] ";
    appendBox(text, "/CropBox", doc->cropBox, doc);
    appendBox(text, "/BleedBox", doc->bleedBox, doc);
    appendBox(text, "/TrimBox", doc->trimBox, doc);
    appendBox(text, "/ArtBox", doc->artBox, doc);
    text += "/Type /Page ";
    // Any other rotation writes no /Rotate entry.
    if (doc->pageRotation == 90 || doc->pageRotation == 180 || doc->pageRotation == 270)
        text += pw_format(doc, "/Rotate %d ", doc->pageRotation);
    if (doc->duration > 0) text += "/Dur " + fixed6(doc->duration) + " ";
    pw_append_transition(doc, text);
    text += "/Contents[";
    for (int32_t stream : doc->contentStreams) text += pw_format(doc, "%ld 0 R ", stream + base(doc));
    text += "] ";
    // The resources object gets its number here so the page text can refer to it. It is written
    // below, after the modules' pageObjects hook.
    doc->resourcesNumber = pw_new_object_id(doc);
    text += pw_format(doc, "/Resources %ld 0 R ", doc->resourcesNumber + base(doc));
    if (doc->thumbNumber != -1) text += pw_format(doc, "/Thumb %ld 0 R ", doc->thumbNumber + base(doc));
    for (const PwModule* m : doc->modules)
        if (m->pageDictEntries) m->pageDictEntries(doc, text);
    text += ">> ";
    text += "endobj ";
    // Capacity is grown explicitly by doubling from 512 before the push.
    if (doc->pageObjects.size() == doc->pageObjects.capacity()) pw_grow_page_object_list(doc);
    doc->pageObjects.push_back({number, std::move(text)});

    pw_run_modules(doc, &PwModule::pageObjects);
    pw_begin_object(doc, doc->resourcesNumber);
    pw_out_puts(doc, " <<");
    pw_run_modules(doc, &PwModule::resourcesBeforeProcSet);
    pw_write_procset(doc);
    pw_run_modules(doc, &PwModule::resourcesAfterProcSet);
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "endobj ");
    pw_run_modules(doc, &PwModule::pageDone);
    pw_set_scope(doc, PwScopeDocument);
    if (doc->flushMode & PwFlushPage) pw_out_flush(doc);
}

int32_t pw_append_page_number(PwDocument* doc, int32_t number) {
    if (!pw_is_valid(doc)) return 0;
    ++doc->pageCount;
    while (size_t(doc->pageCount) + 1 > doc->pageList.size()) pw_grow_page_list(doc);
    int32_t& slot = doc->pageList[size_t(doc->pageCount)];
    // An already set slot is kept and its number returned, so the caller learns which number the
    // page has.
    if (slot == -1) slot = number;
    return slot;
}

int32_t pw_next_page_parent(PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    // The leaf table starts with 64 slots and doubles when currentLeaf runs past its end.
    if (doc->leafNodes.empty()) doc->leafNodes.assign(64, 0);
    // Each call counts one more page. The 11th page opens a new leaf: pages 1..10 go to leaf 0 and
    // page 11 to leaf 1. The function must be called once per page, in order.
    if (doc->leafNodes[size_t(doc->currentLeaf)] == 0) {
        doc->leafNodes[size_t(doc->currentLeaf)] = pw_new_object_id(doc);
        doc->pagesInLeaf = 1;
    } else if (doc->pagesInLeaf >= 10) {
        ++doc->currentLeaf;
        if (size_t(doc->currentLeaf) >= doc->leafNodes.size())
            doc->leafNodes.resize(doc->leafNodes.size() * 2, 0);
        doc->leafNodes[size_t(doc->currentLeaf)] = pw_new_object_id(doc);
        doc->pagesInLeaf = 1;
    } else {
        ++doc->pagesInLeaf;
    }
    return doc->leafNodes[size_t(doc->currentLeaf)];
}

int32_t pw_page_parent(PwDocument* doc, int n) {
    if (!pw_is_valid(doc)) return 0;
    // Called for its counting side effect, so leaves stay in step with the page count.
    pw_next_page_parent(doc);
    // The leaf of the group that holds page n (pages 1..10 are group 0).
    size_t group = n > 0 ? size_t(n - 1) / 10 : 0;
    if (group > size_t(doc->currentLeaf)) group = size_t(doc->currentLeaf);
    return doc->leafNodes[group];
}

// --- ProcSet ------------------------------------------------------------------------------

std::string pw_procset_names(int bits) {
    std::string names;
    // Names follow one another without spaces, always in this order. For example, image-B and text
    // bits give "/ImageB/Text".
    if (bits & PwUsesImageB) names += "/ImageB";
    if (bits & PwUsesImageC) names += "/ImageC";
    if (bits & PwUsesImageI) names += "/ImageI";
    if (bits & PwUsesText) names += "/Text";
    return names;
}

void pw_write_procset(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_out_puts(doc, "/ProcSet[/PDF ");
    pw_out_puts(doc, pw_procset_names(doc->procSetBits).c_str());
    pw_out_puts(doc, "] ");
}

std::string pw_merge_procset_array(PwDocument* doc, const std::string& array) {
    if (!pw_is_valid(doc)) return array;
    static const std::pair<int, const char*> kNames[] = {
        {PwUsesImageB, "ImageB"}, {PwUsesImageC, "ImageC"}, {PwUsesImageI, "ImageI"}, {PwUsesText, "Text"}};
    std::string missing;
    for (const auto& [bit, name] : kNames)
        if ((doc->procSetBits & bit) && findKey(array, name, 0) == std::string::npos)
            missing += std::string("/") + name;
    // Missing names go before the last "]". For example, "[/PDF/Text]" with the ImageC bit becomes
    // "[/PDF/Text/ImageC]".
    size_t close = array.rfind(']');
    if (missing.empty() || close == std::string::npos) return array;
    return array.substr(0, close) + missing + array.substr(close);
}

std::string pw_merge_procset(PwDocument* doc, const std::string& resources, int32_t* indirectNumber) {
    if (indirectNumber) *indirectNumber = 0;
    if (!pw_is_valid(doc)) return resources;
    // Depth 1 restricts the search to the dictionary's own entries, not those of nested
    // dictionaries.
    size_t key = findKey(resources, "ProcSet", 1);
    if (key == std::string::npos) {
        size_t open = pw_syntax_object_dict(resources);
        if (open == std::string::npos) return resources;
        std::string entry = "/ProcSet[/PDF " + pw_procset_names(doc->procSetBits) + "] ";
        // With no /ProcSet at all, a full entry is spliced right after the opening "<<".
        return resources.substr(0, open + 2) + entry + resources.substr(open + 2);
    }
    Value v = parseValue(resources, key);
    if (v.reference) {
        if (indirectNumber) *indirectNumber = v.number;
        return resources;
    }
    std::string value = resources.substr(v.start, v.end - v.start);
    std::string merged;
    // A single name such as "/PDF" is wrapped into an array with the page's names. With the text
    // bit it becomes "[/PDF/Text ] ".
    if (!value.empty() && value[0] == '[') {
        merged = pw_merge_procset_array(doc, value);
    } else {
        merged = "[" + value;
        std::string names = pw_procset_names(doc->procSetBits);
        merged += names + " ] ";
    }
    return resources.substr(0, v.start) + merged + resources.substr(v.end);
}

int pw_text_value(PwDocument* doc, const std::string& text, std::string& out, const char* key,
                  const PwObjectTextReader& reader) {
    if (!pw_is_valid(doc) || !key) return 0;
    size_t at = findKey(text, key, 0);
    if (at == std::string::npos) return 0;
    Value v = parseValue(text, at);
    if (v.start >= text.size()) return 0;
    // With a reader, a reference is followed and its result decides the return. Without one, the
    // reference text "n g R" itself is returned.
    if (v.reference && reader) return reader(v.number, v.generation, out) ? 1 : 0;
    out = text.substr(v.start, v.end - v.start);
    return 1;
}

// --- Finishing a new file -------------------------------------------------------------------

int32_t pw_write_page_tree(PwDocument* doc, int32_t parent, const int32_t* leaves,
                           const int32_t* pages, int32_t n) {
    if (!pw_is_valid(doc) || n <= 0) return 0;
    // Up to ten pages fit one leaf node, taken from the leaves assigned by completeLeaves.
    if (n <= 10) {
        pw_write_pages_node(doc, leaves[0], parent, pages, n, n);
        return leaves[0];
    }
    int32_t node = pw_new_object_id(doc);
    int64_t d = 10;
    while (d * 10 < n) d *= 10;
    int32_t kids[11];
    int32_t kidCount = 0;
    for (int32_t done = 0; done < n; done += int32_t(d)) {
        int32_t count = int32_t(std::min<int64_t>(d, n - done));
        // done is always a multiple of ten, so done / 10 is the index of the first leaf for that
        // kid's pages.
        kids[kidCount++] =
            pw_write_page_tree(doc, node, leaves + done / 10, pages + done, count);
    }
    pw_write_pages_node(doc, node, parent, kids, kidCount, n);
    return node;
}

void pw_write_pages_node(PwDocument* doc, int32_t number, int32_t parent, const int32_t* kids,
                         int32_t kidCount, int32_t pageCount) {
    if (!pw_is_valid(doc)) return;
    pw_begin_object(doc, number);
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /Pages ");
    pw_out_printf(doc, "/Count %d ", pageCount);
    // -1 marks the root, which has no /Parent.
    if (parent != -1) pw_out_printf(doc, "/Parent %d 0 R ", parent + base(doc));
    pw_out_puts(doc, "/Kids[");
    std::string list;
    for (int32_t i = 0; i < kidCount; ++i) pw_vformat(doc, list, "%ld 0 R ", {kids[i] + base(doc)});
    pw_out_write(doc, list.data(), list.size());
    pw_out_puts(doc, "]");
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "endobj ");
}

void pw_finish_new_file(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // Info is written first: its values are fed into the identifier digest that writeUnencryptedId
    // finishes.
    pw_write_info(doc);
    pw_run_modules(doc, &PwModule::documentEnd);
    int32_t root;
    // With no pages, a single /Pages node with no kids and count 0 is written.
    if (doc->pageCount == 0) {  // an empty but valid page tree
        root = pw_new_object_id(doc);
        pw_write_pages_node(doc, root, -1, nullptr, 0, 0);
    } else {
        completeLeaves(doc);
        // pageList is 1-based, hence the +1.
        root = pw_write_page_tree(doc, -1, doc->leafNodes.data(), doc->pageList.data() + 1,
                                  doc->pageCount);
    }
    if (doc->pdi.importedCatalog) writeImportedCatalog(doc, root);
    else writeCatalog(doc, root);
    for (PwPageObject& page : doc->pageObjects) {
        // Page offsets are recorded only now, as the deferred page texts are written.
        pw_set_object_offset(doc, page.number - base(doc), pw_out_tell(doc), 0);
        pw_out_write(doc, page.text.data(), page.text.size());
    }
    doc->pageObjects.clear();
    if (doc->crypt.mode != PwCryptNone) pw_write_encrypt(doc);
    pw_out_puts(doc, "\r");
    int64_t xref = pw_out_tell(doc);
    std::string table = "xref\r";
    pw_vformat(doc, table, "0 %ld\r", {doc->lastObject + 1});
    // Entry 0 is the head of the free list, with generation 65535.
    table += "0000000000 65535 f\r\r";
    for (int32_t n = 1; n <= doc->lastObject; ++n) {
        int64_t offset = doc->objectOffsets[size_t(n)];
        // If any offset exceeds ten digits, the document fails and nothing more is written.
        if (!offsetFits(doc, offset)) return;
        writeXrefEntry(table, offset, doc->objectGenerations[size_t(n)], offset > 0);
    }
    pw_out_write(doc, table.data(), table.size());
    pw_out_puts(doc, "trailer\r");
    pw_out_puts(doc, " <<");
    pw_out_printf(doc, "/Size %ld ", doc->lastObject + 1);
    pw_out_printf(doc, "/Root %ld 0 R ", doc->catalogNumber + base(doc));
    pw_out_printf(doc, "/Info %ld 0 R ", doc->infoNumber + base(doc));
    if (doc->crypt.mode != PwCryptNone) {
        pw_out_printf(doc, "/Encrypt %ld 0 R ", doc->crypt.encryptNumber + base(doc));
        // An encrypted file uses the identifier made for the keys, creating it here if it does not
        // exist yet. Both halves are the same.
        if (!doc->crypt.fileIdMade) pw_make_file_id(doc);
        writeHexId(doc, doc->crypt.fileId, doc->crypt.fileId, "/ID[<");
    } else {
        writeUnencryptedId(doc, xref);
    }
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "\rstartxref");
    pw_out_printf(doc, "\r%ld\r", xref);
    // Checked after the number is written. On failure, %%EOF is never written.
    if (!offsetFits(doc, xref)) return;
    pw_out_puts(doc, "%%EOF\r\n");
    // The header is revisited last because the compatibility may have been raised while the body
    // was written.
    rewriteHeader(doc);
    pw_out_flush(doc);
}

// --- Incremental update ---------------------------------------------------------------------

std::string pw_edit_catalog_text(PwDocument* doc, const std::string& catalog, int32_t newRoot) {
    if (!pw_is_valid(doc)) return catalog;
    std::string entry = pw_format(doc, " %ld 0 R ", newRoot + base(doc));
    size_t key = findKey(catalog, "Pages", 1);
    if (key == std::string::npos) {
        size_t open = pw_syntax_object_dict(catalog);
        if (open == std::string::npos) return catalog;
        // With no top-level /Pages, the entry is spliced right after "<<".
        return catalog.substr(0, open + 2) + " /Pages" + entry + catalog.substr(open + 2);
    }
    Value v = parseValue(catalog, key);
    // The old value and the space after it are dropped. entry brings its own surrounding spaces.
    // For example, "/Pages 5 0 R /Type" becomes "/Pages 12 0 R /Type" when newRoot plus base is
    // 12.
    size_t next = pw_syntax_skip_space(catalog, v.end);
    return catalog.substr(0, key) + entry + catalog.substr(next);
}

void pw_edit_write_catalog(PwDocument* doc, int32_t newRoot) {
    if (!pw_is_valid(doc)) return;
    std::string text = pw_edit_catalog_text(doc, doc->edit.catalogText, newRoot);
    pw_out_write(doc, text.data(), text.size());
}
