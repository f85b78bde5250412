/*
 * Writes the document information dictionary, page transition entries and the outline tree of the
 * output PDF through the pw_out_* stream. The Info writers share doc->md5: writeInfoDict resets
 * it, and each unencrypted string entry adds its bytes. In encrypted files, pw_encrypt_bytes seals
 * each string under the output stream's current object and generation, which writeInfoBody sets
 * before the dictionary. Outline items live in doc->outlines with the root at index 0.
 * pw_add_outline_item links siblings and updates counts, and pw_write_outlines later emits the
 * root and every item as objects with their numbers offset by edit.base.
 */
#include "writer/doc_info.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "reader/Md5.h"
#include "writer/encryption.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

namespace {

const char kDefaultProducer[] = "                       ";  // 23 blanks

// Any mode other than PwCryptNone switches strings to encrypted hex and stops them from being
// added to the MD5 digest.
bool encrypted(const PwDocument* doc) { return doc->crypt.mode != PwCryptNone; }

void feedMd5(PwDocument* doc, const void* bytes, size_t length) {
    md5_update(&doc->md5, static_cast<const uint8_t*>(bytes), length);
}

// Writes bytes for the Info object as "<hex>", encrypted for it.
void writeEncryptedHex(PwDocument* doc, const std::string& bytes, bool upper) {
    std::vector<uint8_t> sealed =
        pw_encrypt_bytes(doc, doc->out->objectNumber, doc->out->generation,
                         reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    pw_out_puts(doc, "<");
    pw_out_hex(doc, sealed.data(), sealed.size(), upper);
    pw_out_puts(doc, ">");
}

// A name's bytes with "#xx" for every byte that is not a regular printable character.
std::string escapedName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        // Bytes at or below space and at or above 0x7F, "#" itself and the delimiters become
        // "#xx". "My Key" becomes "My#20Key". The c <= ' ' test runs first, so a NUL byte is
        // escaped before strchr, which would otherwise match the terminator of its set.
        if (c <= ' ' || c >= 0x7F || c == '#' || std::strchr("()<>[]{}/%", c)) {
            out += '#';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

void writeDate(PwDocument* doc, int which, const std::string& text) {
    // which 0 writes CreationDate and any other value writes ModDate. Dates are never added to the
    // MD5 digest.
    pw_out_puts(doc, which == 0 ? "/CreationDate " : "/ModDate ");
    if (encrypted(doc)) writeEncryptedHex(doc, text, true);
    else pw_out_literal(doc, text.data(), text.size());
    pw_out_puts(doc, " ");
}

void writeExtraEntries(PwDocument* doc) {
    for (const PwInfoEntry& e : doc->extraInfo) {
        pw_out_puts(doc, ("/" + escapedName(e.key) + " ").c_str());
        const std::string& v = e.value.bytes;
        // /Trapped is written as a name such as /True, unencrypted, rather than as a string.
        if (e.key == "Trapped") {
            std::string name = "/" + escapedName(v);
            pw_out_write(doc, name.data(), name.size());
        } else if (encrypted(doc)) {
            writeEncryptedHex(doc, v, true);
        } else {
            pw_out_literal(doc, v.data(), v.size());
        }
        pw_out_puts(doc, "\r");
        // Every extra value, Trapped included, adds its bytes plus the terminating NUL to the
        // digest when the file is not encrypted.
        if (!encrypted(doc)) feedMd5(doc, v.c_str(), v.size() + 1);
    }
}

// The Info dictionary from " <<" to ">> ", strings encrypted for the output stream's
// current object.
void writeInfoDict(PwDocument* doc, bool withDates) {
    md5_init(&doc->md5);  // the identifier of an unencrypted file starts from the Info values
    pw_out_puts(doc, " <<");
    pw_write_info_string(doc, "/Title ", doc->title);
    pw_write_info_string(doc, "/Author ", doc->author);
    pw_write_info_string(doc, "/Subject ", doc->subject);
    pw_write_info_string(doc, "/Keywords ", doc->keywords);
    pw_write_info_string(doc, "/Creator ", doc->creator);
    // The producer is copied so the default does not change doc->producer. An absent or empty
    // producer is replaced by the default and written as a literal.
    PwInfoValue producer = doc->producer;
    if (!producer.present || producer.bytes.empty()) {
        producer.present = true;
        producer.counted = false;
        producer.bytes = kDefaultProducer;
    }
    pw_write_info_string(doc, "/Producer ", producer);
    writeExtraEntries(doc);
    if (withDates) {
        std::string now = pw_format_date(platform::local_time());  // one clock reading
        const PwInfoValue& created = doc->creationDate;
        // A given creation date is used unless docMode is PwDocMode4 or the value is absent or
        // empty. ModDate is always the current time.
        bool useGiven = doc->docMode != PwDocMode4 && created.present && !created.bytes.empty();
        writeDate(doc, 0, useGiven ? created.bytes : now);
        writeDate(doc, 1, now);
    }
    pw_out_puts(doc, ">> ");
}

void writeInfoBody(PwDocument* doc, bool withDates) {
    // Only a new file adds edit.base to infoNumber. This number and generation 0 must be set
    // before writeInfoDict, because encryption seals each string for them.
    doc->out->objectNumber = doc->infoNumber + (doc->docMode == PwDocNewFile ? doc->edit.base : 0);
    doc->out->generation = 0;
    writeInfoDict(doc, withDates);
    pw_out_puts(doc, "endobj ");
}

}  // namespace

void pw_clear_info(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // All nine fixed values go back to absent. A zero infoNumber makes the next update allocate a
    // new Info object.
    for (PwInfoValue* v : {&doc->keywords, &doc->subject, &doc->title, &doc->creator, &doc->author,
                           &doc->producer, &doc->creationDate, &doc->modDate, &doc->trapped})
        *v = PwInfoValue{};
    doc->extraInfo.clear();
    doc->infoNumber = 0;
}

void pw_free_info(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_clear_info(doc);
    // Unlike the clear, this also releases the capacity of extraInfo.
    doc->extraInfo.shrink_to_fit();
}

void pw_write_info(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    // There are three header paths. A new file passes its current infoNumber to pw_begin_object.
    // An update with a known Info object writes "N 0 obj" itself. An update without one allocates
    // a number offset by edit.base and records it in edit.infoNumber. Only PwDocMode3 leaves out
    // the dates.
    if (doc->docMode == PwDocNewFile) {
        doc->infoNumber = pw_begin_object(doc, doc->infoNumber);
    } else if (doc->infoNumber > 0) {
        pw_out_printf(doc, "%ld 0 obj ", doc->infoNumber);
    } else {
        doc->infoNumber = pw_begin_object(doc, 0) + doc->edit.base;
        doc->edit.infoNumber = doc->infoNumber;
    }
    writeInfoBody(doc, doc->docMode != PwDocMode3);
}

void pw_edit_write_info(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    if (doc->infoNumber > 0) {
        pw_out_printf(doc, "%ld 0 obj ", doc->infoNumber);
    } else {
        doc->infoNumber = pw_begin_object(doc, 0) + doc->edit.base;
        doc->edit.infoNumber = doc->infoNumber;
    }
    int32_t mode = doc->docMode;
    // docMode is switched only for the body: PwDocRewrite adds no edit.base to infoNumber and
    // honours a given creation date, and the caller's mode is restored afterwards.
    doc->docMode = PwDocRewrite;  // the entries and dates of a new file, numbers as given
    writeInfoBody(doc, true);
    doc->docMode = mode;
}

std::string pw_info_dict_text(PwDocument* doc) {
    if (!pw_is_valid(doc) || !doc->out || pw_out_failed(doc)) return {};
    // Written into the buffer without flushing, then taken back out of it.
    int32_t flushMode = doc->flushMode;
    // With flushing off, the bytes stay in the buffer from start onward. They are copied out and
    // then dropped by moving position back, so nothing reaches the file. The call also resets
    // doc->md5 through writeInfoDict.
    doc->flushMode = 0;
    size_t start = doc->out->position;
    writeInfoDict(doc, true);
    doc->flushMode = flushMode;
    if (pw_out_failed(doc)) return {};
    std::string text(reinterpret_cast<const char*>(doc->out->buffer) + start,
                     doc->out->position - start);
    doc->out->position = start;
    return text;
}

void pw_write_info_string(PwDocument* doc, const char* key, const PwInfoValue& value) {
    // An absent value writes nothing, not even its key.
    if (!pw_is_valid(doc) || !value.present) return;
    const std::string& v = value.bytes;
    pw_out_puts(doc, key);
    // Counted values are written as lowercase hex, and only their exact bytes go into the digest.
    // Other unencrypted values add their bytes plus the terminating NUL.
    if (value.counted) {
        if (encrypted(doc)) {
            writeEncryptedHex(doc, v, false);
        } else {
            pw_out_puts(doc, "<");
            pw_out_hex(doc, reinterpret_cast<const uint8_t*>(v.data()), v.size(), false);
            pw_out_puts(doc, ">");
            feedMd5(doc, v.data(), v.size());
        }
    } else if (encrypted(doc)) {
        writeEncryptedHex(doc, v, true);
    } else {
        pw_out_literal(doc, v.data(), v.size());  // exact bytes, NUL bytes included
        feedMd5(doc, v.c_str(), v.size() + 1);
    }
    pw_out_puts(doc, " ");
}

void pw_write_info_date(PwDocument* doc, const char* given, int which) {
    if (!pw_is_valid(doc)) return;
    // A non-empty given date is written verbatim, without checking its form.
    std::string text = given && *given ? given : pw_format_date(platform::local_time());
    writeDate(doc, which, text);
}

std::string pw_format_date(const platform::LocalTime& t) {
    std::string s = "D:";
    pw_format_integer(s, t.year, 4, '0', 10);
    for (int v : {t.month, t.day, t.hour, t.minute, t.second}) pw_format_integer(s, v, 2, '0', 10);
    int offset = t.utc_offset_minutes;
    // A zero offset prints "Z". Offset -330 minutes gives "-05'30'". The modulo folds offsets of a
    // day or more, so 1500 minutes prints "+01'00'".
    if (offset == 0) return s + "Z";
    s += offset < 0 ? '-' : '+';
    int magnitude = std::abs(offset) % (24 * 60);
    pw_format_integer(s, magnitude / 60, 2, '0', 10);
    s += '\'';
    pw_format_integer(s, magnitude % 60, 2, '0', 10);
    s += '\'';
    return s;
}

// --- Transitions --------------------------------------------------------------------------

void pw_set_page_duration(PwDocument* doc, float seconds) {
    if (pw_is_valid(doc)) doc->duration = seconds;
}

void pw_set_transition(PwDocument* doc, int kind) {
    if (!pw_is_valid(doc)) return;
    // An out-of-range kind is reported as PwErrValue and leaves the previous transition in place.
    if (kind < PwTransNone || kind > PwTransReplace) {
        pw_report_error(doc, PwErrValue);
        return;
    }
    doc->transition = kind;
}

void pw_clear_transition(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    doc->transition = PwTransNone;
    doc->duration = 0;
}

void pw_append_transition(PwDocument* doc, std::string& pageText) {
    static const char* const kNames[] = {"", "Split", "Blinds", "Box", "Wipe", "Dissolve", "Glitter", "R"};
    // No transition or an out-of-range kind appends nothing. Otherwise the kind indexes kNames, so
    // kind 4 appends "/Trans <</S/Wipe>> ". The duration is not written here.
    if (!pw_is_valid(doc) || doc->transition <= PwTransNone || doc->transition > PwTransReplace)
        return;
    pageText += "/Trans";
    pageText += " <<";
    pageText += std::string("/S/") + kNames[doc->transition];
    pageText += ">> ";
}

// --- Outlines -----------------------------------------------------------------------------

void pw_clear_outlines(PwDocument* doc) {
    // This empties the table but keeps its capacity; pw_free_outlines releases the storage as
    // well.
    if (pw_is_valid(doc)) doc->outlines.clear();
}

void pw_free_outlines(PwDocument* doc) {
    if (pw_is_valid(doc)) doc->outlines = {};
}

int pw_add_outline_item(PwDocument* doc, const char* title, int parent, int open) {
    if (!pw_is_valid(doc)) return 0;
    // Before the root exists, only parent 0 is accepted. After that, any index up to the last item
    // is accepted.
    int entries = doc->outlines.empty() ? 1 : int(doc->outlines.size());
    if (parent < 0 || parent >= entries) {
        pw_report_error(doc, PwErrValue);
        return 0;
    }
    // A missing title or a call outside page scope is reported, but the item is still added.
    if (!title || !*title) pw_report_error(doc, PwErrValue);
    if (!(pw_scope_top(doc) & PwScopePage)) pw_report_scope_error(doc);
    // The first item creates the root at index 0 with its own object id. If no page mode was set,
    // the root's creation also sets the page mode to 2.
    if (doc->outlines.empty()) {
        PwOutlineItem root;
        root.number = pw_new_object_id(doc);
        root.open = 1;
        doc->outlines.reserve(256);
        doc->outlines.push_back(root);
        if (doc->pageMode == 0) doc->pageMode = 2;
    }
    PwOutlineItem item;
    if (title) {
        // A title starting with FE FF is UTF-16 and may contain zero bytes, so its length comes
        // from pw_utf16_length instead of strlen.
        bool utf16 = uint8_t(title[0]) == 0xFE && uint8_t(title[1]) == 0xFF;
        item.title.assign(title, utf16 ? pw_utf16_length(title) : std::strlen(title));
    }
    item.page = doc->pageCount;
    item.destKind = doc->outlineDestKind;
    item.number = pw_new_object_id(doc);
    item.open = open;
    item.parent = parent;
    int index = int(doc->outlines.size());
    PwOutlineItem& p = doc->outlines[size_t(parent)];
    // prev and next hold object numbers, while firstChild, lastChild and parent hold table
    // indices.
    if (p.lastChild > 0) {
        PwOutlineItem& last = doc->outlines[size_t(p.lastChild)];
        item.prev = last.number;
        last.next = item.number;
    } else {
        p.firstChild = index;
    }
    p.lastChild = index;
    doc->outlines.push_back(std::move(item));
    // The new item is counted in its parent and in each further ancestor while the one just
    // counted is open, stopping at the root. Under a closed item 3 whose parent is the root, only
    // item 3 grows. If item 3 is open, the root grows too.
    for (int at = parent;; at = doc->outlines[size_t(at)].parent) {
        PwOutlineItem& counted = doc->outlines[size_t(at)];
        ++counted.count;
        if (at == 0 || !counted.open) break;
    }
    return index;
}

void pw_write_outlines_entry(PwDocument* doc) {
    if (!pw_is_valid(doc) || doc->outlines.empty()) return;
    // The catalog's /Outlines entry points at the root's number plus edit.base.
    pw_out_printf(doc, "/Outlines %ld 0 R ", doc->outlines[0].number + doc->edit.base);
}

void pw_write_outlines(PwDocument* doc) {
    if (!pw_is_valid(doc) || doc->outlines.empty()) return;
    const int32_t base = doc->edit.base;
    const PwOutlineItem& root = doc->outlines[0];
    pw_begin_object(doc, root.number);
    pw_out_puts(doc, " <<");
    // The root's Count is the number of visible descendants gathered in pw_add_outline_item. Items
    // follow the root in table order.
    if (root.count != 0) pw_out_printf(doc, "/Count %d ", root.count);
    if (root.firstChild > 0) {
        pw_out_printf(doc, "/First %ld 0 R ", doc->outlines[size_t(root.firstChild)].number + base);
        pw_out_printf(doc, "/Last %ld 0 R ", doc->outlines[size_t(root.lastChild)].number + base);
    }
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "endobj ");
    for (size_t i = 1; i < doc->outlines.size(); ++i) pw_write_outline_item(doc, int(i));
}

void pw_write_outline_item(PwDocument* doc, int index) {
    // Index 0 is the root and is written by pw_write_outlines, so it is ignored here along with
    // out-of-range indices.
    if (!pw_is_valid(doc) || index <= 0 || size_t(index) >= doc->outlines.size()) return;
    const int32_t base = doc->edit.base;
    const PwOutlineItem& item = doc->outlines[size_t(index)];
    pw_begin_object(doc, item.number);
    pw_out_puts(doc, " <<");
    pw_out_printf(doc, "/Parent %ld 0 R  ", doc->outlines[size_t(item.parent)].number + base);
    // A destination is written only for a page from 1 to pageCount, whose pageList entry holds the
    // object number relative to edit.base. Kind 0 writes /XYZ with the top coordinate only when it
    // is from 1 to 99999.
    if (item.page > 0 && item.page <= doc->pageCount) {
        int32_t page = doc->pageList[size_t(item.page)] + base;
        switch (item.destKind) {
        case 0:
            if (item.xyzTop >= 1 && item.xyzTop <= 99999)
                pw_out_printf(doc, "/Dest[%ld 0 R /XYZ null %ld 0] ", page, item.xyzTop);
            else
                pw_out_printf(doc, "/Dest[%ld 0 R /XYZ null null 0] ", page);
            break;
        case 1: pw_out_printf(doc, "/Dest[%ld 0 R /Fit] ", page); break;
        case 2: pw_out_printf(doc, "/Dest[%ld 0 R /FitH 2000] ", page); break;
        case 3: pw_out_printf(doc, "/Dest[%ld 0 R /FitV 0] ", page); break;
        case 4: pw_out_printf(doc, "/Dest[%ld 0 R /FitB]  ", page); break;
        default: pw_report_error(doc, PwErrInternal);
        }
    }
    pw_out_puts(doc, "/Title");
    if (encrypted(doc)) {
        // Each title is sealed under its own item's object number plus base, with generation 0.
        std::vector<uint8_t> sealed =
            pw_encrypt_bytes(doc, item.number + base, 0,
                             reinterpret_cast<const uint8_t*>(item.title.data()), item.title.size());
        pw_out_literal(doc, sealed.data(), sealed.size());
    } else {
        pw_out_literal(doc, item.title.data(), item.title.size());
    }
    pw_out_puts(doc, " ");
    if (item.prev) pw_out_printf(doc, "/Prev %ld 0 R  ", item.prev + base);
    if (item.next) pw_out_printf(doc, "/Next %ld 0 R  ", item.next + base);
    if (item.firstChild > 0) {
        pw_out_printf(doc, "/First %ld 0 R  ", doc->outlines[size_t(item.firstChild)].number + base);
        pw_out_printf(doc, "/Last %ld 0 R  ", doc->outlines[size_t(item.lastChild)].number + base);
    }
    // Count is positive for an open item and negative for a closed one.
    if (item.count != 0) pw_out_printf(doc, "/Count %d  ", item.open ? item.count : -item.count);
    pw_out_puts(doc, ">> ");
    pw_out_puts(doc, "endobj ");
}
