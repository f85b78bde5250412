// The annotation objects of a page, written at page end in list order.
#include <cstring>
#include <string>
#include <vector>

#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "writer/append.h"
#include "writer/content/annotations.h"
#include "writer/encryption.h"
#include "writer/images/data_source.h"
#include "writer/output_stream.h"

namespace {

constexpr int kIconPushpin = 2;  // the default icon of attachments
constexpr int kIconNote = 6;     // ... and of notes

bool encrypting(const PwDocument* doc) { return doc->crypt.mode != PwCryptNone; }

// A string of outside text: the escaped literal, or the encrypted hexadecimal form for the
// annotation's object. The "(" and "<" delimiters are the caller's prefix's last byte.
void put_string(PwDocument* doc, const PwAnnotation& a, const char* text) {
    // A null text is written as an empty string, so the caller's key always gets a value.
    if (!text) text = "";
    // Under encryption the text is encrypted for this annotation's object (generation 0) and
    // written in hexadecimal between "<" and ">". Otherwise pw_out_literal writes the escaped
    // literal.
    if (encrypting(doc)) {
        pw_out_putc(doc, '<');
        pw_out_crypt_hex(doc, a.objectNumber, 0, text);
        pw_out_putc(doc, '>');
    } else {
        pw_out_literal(doc, text, std::strlen(text));
    }
}

void put_rect(PwDocument* doc, const PwAnnotation& a) {
    pw_out_printf(doc, "/Rect[%f %f %f %f] ", a.llx, a.lly, a.urx, a.ury);
}

// "/F(name) " (or the encrypted form) and the URI action kept beside it in file specifications.
void put_file_name(PwDocument* doc, const PwAnnotation& a) {
    pw_out_puts(doc, "/F");
    put_string(doc, a, a.target);
    pw_out_puts(doc, " ");
}

// Written for URI links and inside remote links' file specifications; both read the address from
// target.
void put_uri_action(PwDocument* doc, const PwAnnotation& a) {
    pw_out_puts(doc, "/A<</S/URI/URI");
    put_string(doc, a, a.target);
    // With encryption the string ends in ">", so a space keeps it apart from the closing ">>"; a
    // literal ends in ")" and needs none.
    pw_out_puts(doc, encrypting(doc) ? " >> " : ">> ");
}

// The page's object number (base added) for a local destination; a page not written yet
// gets its number reserved now. 0 when the page has none.
int32_t destination_page_number(PwDocument* doc, int page) {
    // Pages outside 1..kPwMaxLinkPage get no destination, which also bounds how far the page list
    // below can grow.
    if (page < 1 || page > kPwMaxLinkPage) return 0;
    // When appending, only pages the edit already numbered can be named; page 3 of 2 appended
    // pages gives 0.
    if (doc->docMode == PwDocAppend)
        return page <= pw_append_page_count(doc) ? doc->edit.appendPageNumbers[size_t(page - 1)] : 0;
    // For a page not written yet, the list grows until it has an entry at that index, and an entry
    // still -1 gets a new object number. A later link to the same page finds that number and
    // reuses it. Example: pageCount 3 and a link to page 5 grow the list to at least 6 entries and
    // fill pageList[5].
    if (page > doc->pageCount) {
        while (doc->pageList.size() <= size_t(page)) pw_grow_page_list(doc);
        if (doc->pageList[size_t(page)] == -1) doc->pageList[size_t(page)] = pw_new_object_id(doc);
    }
    // An entry left at -1 gives a number below 1 when base is 0, so 0 (no destination) is
    // returned.
    int32_t number = doc->pageList[size_t(page)] + doc->edit.base;
    return number >= 1 ? number : 0;
}

// The top of a page for "fitwidth": the visible box of an opened document's page, the height
// of a new page; 0 when unknown.
float page_top(PwDocument* doc, int page) {
    // An opened document takes the top of the crop box when there is one, else of the media box; a
    // page outside its count gives 0.
    if (PdfDocument* input = doc->edit.document) {
        PdfPage* p = page >= 1 && page <= input->numPages() ? input->page(page) : nullptr;
        if (p == nullptr) return 0;
        return static_cast<float>(p->hasCropBox() ? p->cropBox().y2 : p->mediaBox().y2);
    }
    const std::vector<float>& tops = doc->annotations->pageTops;
    return page >= 1 && size_t(page) < tops.size() ? tops[size_t(page)] : 0.0f;
}

void write_local_link(PwDocument* doc, const PwAnnotation& a) {
    pw_out_puts(doc, "/Subtype/Link ");
    put_rect(doc, a);
    pw_write_border(doc, a);
    int32_t n = destination_page_number(doc, a.page);
    if (n == 0) return;  // no page object to point at: a link without destination
    // The forms are indexed by PwDestKind, and a kind outside 0..4 falls back to "retain". Only
    // the fit-width form takes a second value, the page top.
    const char* const forms[] = {"/Dest[%ld 0 R /XYZ null null 0] ", "/Dest[%ld 0 R /Fit] ",
                                 "/Dest[%ld 0 R /FitH %f] ", "/Dest[%ld 0 R /FitV 0] ",
                                 "/Dest[%ld 0 R /FitB] "};
    int kind = a.destKind >= 0 && a.destKind < 5 ? a.destKind : 0;
    if (kind == PwDestFitWidth)
        pw_out_printf(doc, forms[kind], n, page_top(doc, a.page));
    else
        pw_out_printf(doc, forms[kind], n);
}

// A local link of a new document whose page is not written yet.
bool waits_for_page(const PwDocument* doc, const PwAnnotation& a) {
    // Only local links of a new document wait. Appended pages and pages of an opened input already
    // have their numbers and their page tops.
    return a.kind == PwAnnotLocalLink && doc->docMode != PwDocAppend && doc->edit.document == nullptr &&
           a.page > doc->pageCount;
}

// A destination in another file names its page by number (0-based), not by reference.
void write_remote_link(PwDocument* doc, const PwAnnotation& a) {
    put_rect(doc, a);
    pw_write_border(doc, a);
    pw_out_puts(doc, "/A");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type/Action/S/GoToR ");
    const char* const forms[] = {"/D[%d /XYZ null null 0] ", "/D[%d /Fit] ", "/D[%d /FitH 2000] ",
                                 "/D[%d /FitV 0] ", "/D[%d /FitB] "};
    int kind = a.destKind >= 0 && a.destKind < 5 ? a.destKind : 0;
    // The remote page is written 0-based: page 1 with "fitpage" gives "/D[0 /Fit] ".
    pw_out_printf(doc, forms[kind], a.page - 1);
    pw_out_puts(doc, "/F");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type/FileSpec ");
    put_file_name(doc, a);
    put_uri_action(doc, a);
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "/Subtype/Link ");
}

void write_uri_link(PwDocument* doc, const PwAnnotation& a) {
    put_rect(doc, a);
    pw_write_border(doc, a);
    put_uri_action(doc, a);
    pw_out_puts(doc, "/Subtype /Link ");
}

// The target is data only: a viewer may offer to open it, the writer never does.
void write_launch_link(PwDocument* doc, const PwAnnotation& a) {
    put_rect(doc, a);
    pw_write_border(doc, a);
    pw_out_puts(doc, "/A");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /Action /S /Launch ");
    pw_out_puts(doc, "/F");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /FileSpec ");
    put_file_name(doc, a);
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "/Subtype /Link ");
}

void put_text_entry(PwDocument* doc, const PwAnnotation& a, const char* key, const char* text) {
    pw_out_puts(doc, key);
    put_string(doc, a, text);
    pw_out_puts(doc, " ");
}

void write_text_note(PwDocument* doc, const PwAnnotation& a) {
    pw_out_puts(doc, "/Subtype /Text ");
    put_rect(doc, a);
    pw_write_border(doc, a);
    if (a.open) pw_out_puts(doc, "/Open true ");
    const char* icon = pw_annotation_icon_name(a.icon);
    // Omitted for the "Note" icon, which is PDF's default for text annotations; an index without a
    // name writes nothing.
    if (icon && a.icon != kIconNote) pw_out_printf(doc, "/Name/%s ", icon);
    if (a.contents)
        put_text_entry(doc, a, "/Contents", a.contents);
    else
        pw_out_puts(doc, "/Contents() ");
    if (a.title) put_text_entry(doc, a, "/T", a.title);
}

// The annotation is not const because the embedded file's number is stored in it here;
// pw_write_annotations reads it back when it writes the file's stream.
void write_attachment(PwDocument* doc, PwAnnotation& a) {
    pw_out_puts(doc, "/Subtype/FileAttachment ");
    put_rect(doc, a);
    pw_write_border(doc, a);
    const char* icon = pw_annotation_icon_name(a.icon);
    // "PushPin" is PDF's default icon for file attachments, so it is left out.
    if (icon && a.icon != kIconPushpin) pw_out_printf(doc, "/Name/%s ", icon);
    if (a.title) put_text_entry(doc, a, "/T", a.title);
    if (a.contents) put_text_entry(doc, a, "/Contents", a.contents);
    pw_out_printf(doc, "/F %d ", 28);
    pw_out_puts(doc, "/FS");
    pw_out_puts(doc, " <<");
    pw_out_puts(doc, "/Type /FileSpec ");
    put_file_name(doc, a);
    // The embedded file's number is reserved now so /EF can refer to it. Its stream is written
    // only after all annotation objects are done.
    a.embeddedNumber = pw_new_object_id(doc);
    pw_out_printf(doc, "/EF<</F %ld 0 R>> ", a.embeddedNumber + doc->edit.base);
    pw_out_puts(doc, ">> ");
}

// A string of outside text inside object n (internal number), as PDF syntax.
std::string string_text(PwDocument* doc, int32_t n, const char* text) {
    std::string out;
    size_t length = std::strlen(text);
    // Unencrypted, the text is escaped the way a literal needs: "a(b" becomes "(a\(b)", and a
    // newline becomes the two characters "\n".
    if (!encrypting(doc)) {
        out += '(';
        for (size_t i = 0; i < length; ++i) {
            char c = text[i];
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        return out + ')';
    }
    // Encryption uses the output number (base added) and generation 0. Each byte becomes two
    // uppercase hex digits, so 0x3C gives "3C".
    std::vector<uint8_t> sealed = pw_encrypt_bytes(doc, n + doc->edit.base, 0,
                                                   reinterpret_cast<const uint8_t*>(text), length);
    static const char digits[] = "0123456789ABCDEF";
    out += '<';
    for (uint8_t b : sealed) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out + '>';
}

// The embedded file of an attachment: read as a regular file only.
void write_embedded_file(PwDocument* doc, const PwAnnotation& a) {
    std::string entries = "/Type/EmbeddedFile ";
    // The MIME type goes in as a string, encrypted with the embedded file's own object number.
    if (a.mimeType) entries += "/Subtype " + string_text(doc, a.embeddedNumber, a.mimeType) + " ";
    PwDataSource source;
    // The stream object is begun even when the target cannot be opened as a regular file. /EF
    // already refers to this number, so it ends up as an empty stream.
    source.file = pw_open_regular_file(a.target);
    PwStreamObject stream = pw_begin_stream_object(doc, a.embeddedNumber, entries);
    if (source.file) {
        pw_file_source_init(doc, &source);
        while (pw_file_source_fill(doc, &source)) pw_out_write(doc, source.data, source.count);
        pw_file_source_term(doc, &source);
    }
    pw_end_stream_object(doc, stream);
    if (doc->flushMode & 2) pw_out_flush(doc);
}

}  // namespace

void pw_write_border(PwDocument* doc, const PwAnnotation& a) {
    const PwAnnotBorder& b = a.border;
    // A border that still holds every default writes nothing, so the viewer's defaults apply.
    bool isDefault = b.style == PwBorderSolid && b.width == 1 && b.r == 0 && b.g == 0 && b.b == 0 &&
                     b.dashOn == 3 && b.dashOff == 3;
    if (isDefault) return;
    bool dashed = b.style == PwBorderDashed;
    // Attachments get only the colour. Other kinds get a /BS dictionary and the /Border array
    // beside it, with /S left out for solid and the dash only when dashed. Example: dashed, width
    // 2, dash 3 and 3 gives /W 2, /S with the dashed name, /D[3 3] and /Border[0 0 2[3 3]].
    if (a.kind != PwAnnotAttachment) {
        pw_out_puts(doc, "/BS");
        pw_out_puts(doc, " <<");
        pw_out_puts(doc, "/Type/Border ");
        const char* name = pw_border_style_name(b.style);
        pw_out_printf(doc, "/W %f ", b.width);
        if (b.style != PwBorderSolid && name) pw_out_printf(doc, "/S/%s ", name);
        if (dashed) pw_out_printf(doc, "/D[%f %f] ", b.dashOn, b.dashOff);
        pw_out_puts(doc, ">> ");
        pw_out_printf(doc, "/Border[0 0 %f", b.width);
        // The /Border array leaves out a dash whose on and off lengths are both 0.
        if (dashed && (b.dashOn != 0 || b.dashOff != 0))
            pw_out_printf(doc, "[%f %f]", b.dashOn, b.dashOff);
        pw_out_puts(doc, "] ");
    }
    pw_out_printf(doc, "/C[%f %f %f] ", b.r, b.g, b.b);
}

void pw_write_annotations(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->annotations) return;
    bool attachments = false;
    for (PwAnnotation* a = doc->annotations->first; a; a = a->next) {
        // Nodes numbered by the /Annots writers are written; the rest are skipped.
        if (a->objectNumber <= 0) continue;  // no /Annots entry refers to it
        if (waits_for_page(doc, *a)) {
            // The copy's next is cleared, so the pending list does not reach into the page's list
            // after that list is freed.
            PwAnnotation copy = *a;
            copy.next = nullptr;
            doc->annotations->pendingLinks.push_back(copy);
            continue;
        }
        pw_begin_object(doc, a->objectNumber);
        pw_out_set_current_object(doc, a->objectNumber, 0);
        pw_out_puts(doc, " <<");
        switch (a->kind) {
            case PwAnnotTextNote:
                write_text_note(doc, *a);
                break;
            case PwAnnotLocalLink:
                write_local_link(doc, *a);
                break;
            case PwAnnotRemoteLink:
                write_remote_link(doc, *a);
                break;
            case PwAnnotUriLink:
                write_uri_link(doc, *a);
                break;
            case PwAnnotLaunchLink:
                write_launch_link(doc, *a);
                break;
            case PwAnnotAttachment:
                write_attachment(doc, *a);
                attachments = true;
                break;
            default:
                pw_report_error(doc, PwErrInternal);
                break;
        }
        pw_out_puts(doc, "/Type /Annot ");
        pw_out_puts(doc, ">> ");
        pw_out_puts(doc, "endobj ");
    }
    // Embedded files follow in a second pass because each was numbered in the first. Its stream
    // object cannot begin while an annotation object is still being written.
    if (!attachments) return;
    for (PwAnnotation* a = doc->annotations->first; a; a = a->next)
        if (a->objectNumber > 0 && a->kind == PwAnnotAttachment) write_embedded_file(doc, *a);
}

void pw_write_pending_links(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->annotations) return;
    // The list is taken out and cleared, because a moved-from vector has no guaranteed contents.
    // The member is then empty again whatever the loop does.
    std::vector<PwAnnotation> links = std::move(doc->annotations->pendingLinks);
    doc->annotations->pendingLinks.clear();
    for (const PwAnnotation& a : links) {
        pw_begin_object(doc, a.objectNumber);
        // Each waiting link's /Annots reference was already written. When its page was never
        // written, the error names the page and the object becomes null so the reference still
        // resolves.
        if (a.page > doc->pageCount) {
            pw_report_error(doc, PwErrValue, "%d", a.page);  // the page was never written
            pw_out_puts(doc, "null endobj ");
            continue;
        }
        pw_out_set_current_object(doc, a.objectNumber, 0);
        pw_out_puts(doc, " <<");
        write_local_link(doc, a);
        pw_out_puts(doc, "/Type /Annot ");
        pw_out_puts(doc, ">> ");
        pw_out_puts(doc, "endobj ");
    }
}
