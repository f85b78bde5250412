/*
 * Writes the incremental update that saves an edit-mode context, appended to the input's own file:
 * module hooks and resource rewrites first, then a new page tree over the page list, the input and
 * added page objects under their leaves, the Info dictionary, the catalog pointing at the new tree
 * root, and last the cross-reference section and trailer chained to the input's by /Prev. New
 * objects carry internal numbers, and edit_base turns them into file numbers; input objects keep
 * their own number and generation. Any failure truncates the file back to its length at open. Two
 * helpers also build and create uniquely named temporary files.
 */
#include "writer/edit_update.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/Platform.h"
#include "reader/Catalog.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/XrefTable.h"
#include "writer/EditState.h"
#include "writer/content/resource_merge.h"
#include "writer/doc_info.h"
#include "writer/edit_open.h"
#include "writer/edit_page.h"
#include "writer/edit_page_access.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"
#include "writer/pdi_serialize.h"
#include "writer/syntax.h"

namespace {

// One cross-reference line: a used entry gets its offset made relative to the header when written,
// a free one is written with offset 0.
struct XrefEntry {
    int64_t offset = 0;  // absolute file position; ignored for free entries
    int32_t generation = 0;
    bool used = false;
};

void put_text(PwDocument* doc, const std::string& text) {
    pw_out_write(doc, text.data(), text.size());
}

std::string ref_text(int64_t number, int32_t generation) {
    return std::to_string(number) + " " + std::to_string(generation) + " R ";
}

// The kids of the update's page tree: the page list (pages added while editing have an
// internal number of 1 or more, every other entry stands for the next input page).
std::vector<EditPageKid> page_kids(PwDocument* doc, PdfDocument* input) {
    // Kids may come out fewer than count: an input page whose reference is missing or unnumbered
    // is skipped, and so is every entry past the last input page.
    std::vector<EditPageKid> kids;
    Catalog* catalog = input->catalog();
    int32_t inputPages = catalog != nullptr ? catalog->numPages() : 0;
    // Without a page list of the context the update keeps the input's page order and count.
    int32_t count = doc->pageCount > 0 ? doc->pageCount : inputPages;
    int32_t nextOld = 1;
    for (int32_t i = 1; i <= count; ++i) {
        // pageList is 1-based; an entry of 0 or below, or one beyond the list, means the next
        // input page in order.
        int32_t v = static_cast<size_t>(i) < doc->pageList.size() && doc->pageCount > 0
                        ? doc->pageList[static_cast<size_t>(i)]
                        : 0;
        EditPageKid kid;
        if (v >= 1) {
            kid.number = v;
            kid.added = true;
        } else if (nextOld <= inputPages) {
            const ObjectRef* ref = catalog->pageRefAt(nextOld++);
            if (ref == nullptr || ref->num < 1) continue;
            kid.number = ref->num;
            kid.generation = ref->gen;
        } else {
            continue;
        }
        kids.push_back(kid);
    }
    return kids;
}

// The leaf node of kids [first, first + 10): the context's leaf list, else a new number.
int32_t leaf_number(PwDocument* doc, const int32_t* leaves, size_t available, size_t index) {
    // Only a positive stored number counts, so a leaf slot left at 0 takes a fresh internal
    // number.
    if (leaves != nullptr && index < available && leaves[index] > 0) return leaves[index];
    return pw_new_object_id(doc);
}

int32_t write_tree(PwDocument* doc, PdfDocument* input, int32_t parent,
                   const std::vector<int32_t>& leaves, size_t leafIndex, const EditPageKid* kids,
                   int32_t count, int32_t firstPage) {
    // Up to 10 kids form one leaf node, whose /Count is the number of its kids.
    if (count <= 10) {
        int32_t number = leaf_number(doc, leaves.data(), leaves.size(), leafIndex);
        pw_edit_write_pages_node(doc, input, number, parent, kids, nullptr, count, count, true,
                                 firstPage);
        return number;
    }
    int32_t number = pw_new_object_id(doc);
    // d becomes the largest power of ten below count, starting at 10, and each child subtree takes
    // d kids. count 25: d stays 10, giving leaves of 10, 10 and 5; count 100: ten leaves of 10;
    // count 101: d is 100, giving a subtree of ten leaves and a leaf of 1.
    int64_t d = 10;
    while (d * 10 < count) d *= 10;
    std::vector<int32_t> roots;
    for (int64_t start = 0; start < count; start += d) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(d, count - start));
        // start is a multiple of d, itself a multiple of 10, so start / 10 is the number of leaves
        // before this subtree, keeping leafIndex in step with the context's leaf list.
        roots.push_back(write_tree(doc, input, number, leaves,
                                   leafIndex + static_cast<size_t>(start / 10), kids + start, n,
                                   firstPage + static_cast<int32_t>(start)));
    }
    pw_edit_write_pages_node(doc, input, number, parent, nullptr, roots.data(),
                             static_cast<int32_t>(roots.size()), count, false, firstPage);
    return number;
}

void write_pages_node_text(PwDocument* doc, int32_t number, int32_t parent,
                           const std::string& kidRefs, int32_t pageCount) {
    int32_t base = edit_base(doc);
    pw_begin_object(doc, number);
    std::string text = " <<";
    // The root is passed a parent of -1, so it alone is written without /Parent; every parent here
    // is an internal number, so the base is added.
    if (parent >= 0) text += "/Parent " + ref_text(int64_t{parent} + base, 0);
    text +=
        "/Type /Pages /Kids[" + kidRefs + "]/Count " + std::to_string(pageCount) + " >> endobj ";
    put_text(doc, text);
}

// The catalog from the input's parsed dictionary with /Pages set to the new root.
bool write_catalog(PwDocument* doc, PdfDocument* input, int32_t root) {
    // The catalog is rewritten under the input root's own number and generation; the old /Pages
    // entry is left out and the new one is added last.
    ObjectRef ref = input->xref()->rootRef();
    if (ref.num < 1) return false;
    ScopedObject catalog;
    input->xref()->loadObject(ref.num, ref.gen, catalog.get());
    if (!catalog->isDict()) return false;
    // Strings of the catalog are encrypted for the root object's number and generation, as the
    // input's were.
    edit_set_current_object(doc, ref.num, ref.gen);
    int64_t offset = pw_out_tell(doc);
    std::string text = std::to_string(ref.num) + " " + std::to_string(ref.gen) + " obj <<";
    PdfDict* dict = catalog->getDict();
    for (int32_t i = 0; i < dict->length(); ++i) {
        if (std::string_view(dict->keyAt(i)) == "Pages") continue;
        ScopedObject value;
        dict->rawValueAt(i, value.get());
        text += '/';
        pw_put_name_escaped(dict->keyAt(i), text);
        pw_serialize_object(input, doc, *value, text, PwSerializeAsIs);
    }
    text += "/Pages " + ref_text(int64_t{root} + edit_base(doc), 0) + ">> endobj ";
    put_text(doc, text);
    pw_set_xref_entry(doc, ref.num, offset, ref.gen, 1);
    return true;
}

// Every number of the update once: the rewritten input objects and the new numbers (free
// when never written).
std::map<int32_t, XrefEntry> update_entries(PwDocument* doc) {
    std::map<int32_t, XrefEntry> entries;
    // Entry 0 is always present as the free head with generation 65535, which also keeps entries
    // non-empty for the /Size computation.
    entries[0] = {0, 65535, false};
    const PwEditState& edit = doc->edit;
    for (int32_t n : edit.rewrittenObjects) {
        size_t i = static_cast<size_t>(n);
        // Only rewritten input objects whose offset was recorded (0 or more) get an entry; input
        // numbers take no base.
        if (n < 1 || i >= edit.oldXrefOffsets.size() || edit.oldXrefOffsets[i] < 0) continue;
        int32_t gen = i < edit.oldXrefGenerations.size() ? edit.oldXrefGenerations[i] : 0;
        entries[n] = {edit.oldXrefOffsets[i], std::max(gen, 0), true};
    }
    for (int32_t i = 1; i <= doc->lastObject; ++i) {
        size_t k = static_cast<size_t>(i);
        int64_t offset = k < doc->objectOffsets.size() ? doc->objectOffsets[k] : -1;
        // Internal numbers never written, such as a dropped content stream or its length object,
        // still get a free entry under their file number.
        entries[i + edit_base(doc)] = offset >= 0 ? XrefEntry{offset, 0, true} : XrefEntry{};
    }
    return entries;
}

std::string xref_section(const std::map<int32_t, XrefEntry>& entries, int64_t headerOffset) {
    std::string text = "xref\r";
    char line[40];
    // The map is ordered by number, so each run of consecutive numbers becomes one subsection.
    // Entries 0, 5, 6 and 12 give the headers "0 1", "5 2" and "12 1".
    for (auto it = entries.begin(); it != entries.end();) {
        auto end = it;
        int32_t first = it->first, n = 0;
        while (end != entries.end() && end->first == first + n) ++end, ++n;
        text += std::to_string(first) + " " + std::to_string(n) + "\r";
        for (; it != end; ++it) {
            const XrefEntry& e = it->second;
            // Each line is 10 digits, a blank, 5 digits, a blank, the type letter and two line-end
            // bytes: 20 bytes in all.
            long long offset = e.used ? std::max<int64_t>(0, e.offset - headerOffset) : 0;
            std::snprintf(line, sizeof line, "%010lld %05d %c\r\r", offset, e.generation,
                          e.used ? 'n' : 'f');
            text += line;
        }
    }
    return text;
}

// Whether the trailer's /ID array holds a string. Empty strings count: the input's own pair is
// written as it is, as an encrypted file's key derives from its first string.
bool has_id_string(PdfDict* trailer) {
    ScopedObject ids, element;
    if (!trailer || !trailer->find("ID", ids.get())->isArray()) return false;
    // Only the first two elements are looked at; either being a string is enough.
    for (int i = 0; i < 2; ++i)
        if (ids->getArray()->get(i, element.reset())->isString()) return true;
    return false;
}

PwUpdateTrailer input_trailer(PwDocument* doc, PdfDocument* input, int32_t infoNumber,
                              int32_t infoGeneration) {
    XrefTable* xref = input->xref();
    PwUpdateTrailer t;
    // /Size never drops below the input's own highest number plus one.
    t.minimumSize = int64_t{xref->lastObjectNumber()} + 1;
    t.infoNumber = infoNumber;
    t.infoGeneration = infoGeneration;
    ObjectRef root = xref->rootRef();
    t.rootNumber = std::max(root.num, 0);
    t.rootGeneration = root.gen;
    // The new section chains to the input's newest one through /Prev; a negative start is written
    // as no /Prev at all (0).
    t.prev = std::max<int64_t>(xref->startXref(), 0);
    if (PdfDict* trailer = xref->trailerDict()) {
        ScopedObject encrypt;
        trailer->findRaw("Encrypt", encrypt.get());
        if (encrypt->isRef()) {
            t.encrypt = ref_text(encrypt->getRefNum(), encrypt->getRefGen());
        } else if (encrypt->isDict()) {
            // A direct dictionary is written as it stands, its strings not encrypted.
            int32_t mode = doc->crypt.mode;
            // Encryption is switched off only while this dictionary is serialised and then
            // restored.
            doc->crypt.mode = PwCryptNone;
            pw_serialize_object(input, doc, *encrypt, t.encrypt, PwSerializeAsIs);
            doc->crypt.mode = mode;
        }
    }
    std::string id0, id1;
    // The input's pair is written unchanged; the lambda ignores the offset it is given.
    if (input->fileIds(id0, id1) && has_id_string(xref->trailerDict())) {
        std::string id = "[" + pw_hex_string(id0) + pw_hex_string(id1) + "]";
        t.id = [id](int64_t) { return id; };
    }
    return t;
}

bool nothing_to_update(PwDocument* doc, const EditPageState& state) {
    // The update is needed when the page list holds an added page or when some input page object
    // was rewritten.
    for (int32_t i = 1; i <= doc->pageCount && static_cast<size_t>(i) < doc->pageList.size(); ++i)
        if (doc->pageList[static_cast<size_t>(i)] >= 1) return false;
    return state.pagesWritten == 0;
}

bool fail_update(PwDocument* doc, PdfDocument* input) {
    // Nothing of the update may stay behind: the file returns to its length at open.
    input->file()->truncate(edit_opened_length(doc));
    return false;
}

}  // namespace

bool pw_edit_write_update(PwDocument* doc, PdfDocument* input) {
    if (!pw_is_valid(doc) || input == nullptr || input->xref() == nullptr) return false;
    EditPageState& state = pw_edit_page_state(doc);
    if (state.refused || pw_out_failed(doc)) return fail_update(doc, input);
    if (nothing_to_update(doc, state)) {
        // Bytes written since open without anything to save, such as those of dropped pages, are
        // cut off, yet the call still reports success.
        if (input->file()->size() != edit_opened_length(doc)) fail_update(doc, input);
        return true;
    }
    // The documentEnd hooks and the resource rewrites run before the page tree, so the objects
    // they write get cross-reference entries of their own.
    pw_run_modules(doc, &PwModule::documentEnd);
    pw_write_resource_rewrites(doc, [doc](int32_t number, int64_t offset) {
        pw_set_xref_entry(doc, number, offset, 0, 1);
    });
    std::vector<EditPageKid> kids = page_kids(doc, input);
    int32_t root = 0;
    // The root has no parent (-1), and leaves are offered from the context's own leaf list so they
    // keep the numbers already written as /Parent of edited pages.
    if (!kids.empty())
        root = pw_edit_write_page_tree(doc, input, -1, doc->leafNodes.data(), kids.data(),
                                       static_cast<int32_t>(kids.size()), 1);
    auto [infoNumber, infoGeneration] = pw_update_write_info(doc);
    // Without any kids no tree is written and the catalog stays as the input has it.
    if (root > 0) write_catalog(doc, input, root);
    if (!pw_update_write_end(doc, input->xref()->startOffset(),
                             input_trailer(doc, input, infoNumber, infoGeneration)))
        return fail_update(doc, input);
    return true;
}

std::pair<int32_t, int32_t> pw_update_write_info(PwDocument* doc) {
    int32_t number = doc->edit.infoNumber;
    int32_t generation = 0;
    size_t i = static_cast<size_t>(number);
    // An existing Info object keeps its input number and its recorded generation, a negative one
    // read as 0; without one, a new internal number is taken and turned into a file number.
    if (number > 0 && i < doc->edit.oldXrefGenerations.size())
        generation = std::max(doc->edit.oldXrefGenerations[i], 0);
    int32_t internal = number > 0 ? 0 : pw_new_object_id(doc);
    if (number <= 0) number = internal + edit_base(doc);
    edit_set_current_object(doc, number, generation);
    std::string dict = pw_info_dict_text(doc);
    size_t close = dict.rfind(">>");
    // With no closing ">>" in the text an empty dictionary is used, and 4 is the position of its
    // ">>" in " << >> ".
    if (close == std::string::npos) {
        dict = " << >> ";
        close = 4;
    }
    // The old dictionary's other entries stay as they were (their strings were encrypted
    // for this same object).
    dict.insert(close, doc->edit.infoExtra);
    int64_t offset = pw_out_tell(doc);
    put_text(doc,
             std::to_string(number) + " " + std::to_string(generation) + " obj" + dict + "endobj ");
    // Internal numbers record their offset in the context's own table, input numbers through the
    // cross-reference entry.
    if (internal > 0)
        pw_set_object_offset(doc, internal, offset, 0);
    else
        pw_set_xref_entry(doc, number, offset, generation, 1);
    return {number, generation};
}

std::string pw_hex_string(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    // Each byte becomes two uppercase hex digits, high nibble first: 0x1F gives "1F", and an empty
    // input gives "<>".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

bool pw_update_write_end(PwDocument* doc, int64_t headerOffset, const PwUpdateTrailer& t) {
    pw_out_puts(doc, "\r");
    // The line end keeps "xref" on a line of its own; the offset, like every entry, is counted
    // from the header position.
    int64_t xrefOffset = pw_out_tell(doc) - headerOffset;
    std::map<int32_t, XrefEntry> entries = update_entries(doc);
    // entries always holds number 0, so rbegin is valid.
    int64_t size = std::max<int64_t>(entries.rbegin()->first + 1, t.minimumSize);
    std::string text = "trailer <</Size " + std::to_string(size) + " ";
    if (t.infoNumber > 0) text += "/Info " + ref_text(t.infoNumber, t.infoGeneration);
    if (t.rootNumber > 0) text += "/Root " + ref_text(t.rootNumber, t.rootGeneration);
    if (t.prev > 0) text += "/Prev " + std::to_string(t.prev) + " ";
    if (!t.encrypt.empty()) text += "/Encrypt " + t.encrypt + " ";
    text += t.extra;
    std::string id = t.id ? t.id(xrefOffset) : std::string();
    if (!id.empty()) text += "/ID " + id + " ";
    text += ">> ";
    // The order is the cross-reference section, then the trailer, then startxref with the
    // section's offset and the end marker.
    put_text(doc, xref_section(entries, headerOffset));
    put_text(doc, text);
    put_text(doc, "\rstartxref\r\r" + std::to_string(xrefOffset) + "\r%%EOF\r\n");
    // Bytes still held back (a stream left open) never reach the file: that is a failure.
    return pw_out_flush(doc) && !pw_out_failed(doc) && doc->out->position == 0;
}

int32_t pw_edit_write_page_tree(PwDocument* doc, PdfDocument* input, int32_t parent,
                                const int32_t* leaves, const EditPageKid* kids, int32_t count,
                                int32_t firstPage) {
    // A leaf list is honoured only when it is the context's own; for any other pointer every leaf
    // takes a new number.
    size_t available = leaves == doc->leafNodes.data() ? doc->leafNodes.size() : 0;
    std::vector<int32_t> leafList(leaves, leaves + available);
    return write_tree(doc, input, parent, leafList, 0, kids, count, firstPage);
}

void pw_edit_write_pages_node(PwDocument* doc, PdfDocument* input, int32_t number, int32_t parent,
                              const EditPageKid* kids, const int32_t* kidNumbers, int32_t kidCount,
                              int32_t pageCount, bool leaf, int32_t firstPage) {
    std::string refs;
    int32_t base = edit_base(doc);
    for (int32_t i = 0; i < kidCount; ++i) {
        // Inner nodes and added pages are named by internal numbers plus the base; input pages by
        // their own number and generation.
        if (!leaf)
            refs += ref_text(int64_t{kidNumbers[i]} + base, 0);
        else if (kids[i].added)
            refs += ref_text(int64_t{kids[i].number} + base, 0);
        else
            refs += ref_text(kids[i].number, kids[i].generation);
    }
    write_pages_node_text(doc, number, parent, refs, pageCount);
    // The pages of a leaf are written after the node itself, each with /Parent set to this leaf.
    if (!leaf) return;
    EditPageState& state = pw_edit_page_state(doc);
    for (int32_t i = 0; i < kidCount; ++i) {
        if (kids[i].added) {
            pw_edit_patch_new_page(doc, kids[i].number, number);
            continue;
        }
        auto it = state.pages.find(kids[i].number);
        // An input page already written with this same parent is left as it is; every other one is
        // written anew.
        if (it == state.pages.end() || it->second.parent != number)
            pw_edit_rewrite_old_page(doc, input, kids[i], number, firstPage + i);
    }
}

bool pw_edit_rewrite_old_page(PwDocument* doc, PdfDocument* input, const EditPageKid& kid,
                              int32_t leaf, int page) {
    EditPageState& state = pw_edit_page_state(doc);
    EditRewrittenPage rewritten;
    auto it = state.pages.find(kid.number);
    // The stored body is reused, so drawing added while editing stays.
    if (it != state.pages.end()) {
        // Already rewritten by this update: only its parent changes.
        rewritten = it->second;
    } else {
        ScopedObject obj;
        input->xref()->loadObject(kid.number, kid.generation, obj.get());
        if (!obj->isDict()) return false;
        edit_set_current_object(doc, kid.number, kid.generation);
        rewritten.generation = kid.generation;
        // Empty contents and resources keep the page's own values; page is the 1-based index used
        // to gather the attributes it inherits.
        rewritten.body = pw_edit_page_body(input, doc, page, obj->getDict(), "", "");
    }
    rewritten.parent = leaf;
    int64_t offset = pw_out_tell(doc);
    put_text(doc, pw_edit_page_object_text(doc, kid.number, rewritten));
    pw_set_xref_entry(doc, kid.number, offset, rewritten.generation, 1);
    // pagesWritten counts each input page once, however often it is rewritten.
    if (it == state.pages.end()) ++state.pagesWritten;
    state.pages[kid.number] = std::move(rewritten);
    return !pw_out_failed(doc);
}

bool pw_edit_patch_new_page(PwDocument* doc, int32_t number, int32_t leaf) {
    int32_t base = edit_base(doc);
    for (auto it = doc->pageObjects.begin(); it != doc->pageObjects.end(); ++it) {
        // Added page objects are held back as text under their file number until their leaf is
        // known.
        if (it->number != number + base) continue;
        std::string& text = it->text;
        size_t value = 0, end = 0, close = 0;
        size_t dict = pw_syntax_object_dict(text);
        // A text without a /Parent key is written unchanged.
        if (dict != std::string::npos &&
            pw_syntax_find_key(text, dict, "/Parent", value, end, close))
            text.replace(value, end - value, ref_text(int64_t{leaf} + base, 0));
        int64_t offset = pw_out_tell(doc);
        put_text(doc, text);
        pw_set_object_offset(doc, number, offset, 0);
        // The held-back text is removed once written, so each added page is written only once;
        // false means no held-back text has this number.
        doc->pageObjects.erase(it);
        return !pw_out_failed(doc);
    }
    return false;
}

void pw_make_temp_name(char name[6], uint32_t tickCount) {
    static const char kLetters[] = "XVUTEQYONMLGIHJZFSDCBARKWP";
    std::string digits = std::to_string(tickCount);
    // Five letters come from the last five digits, last digit first; a number of fewer than five
    // digits fills the leading positions with code 0. tickCount 42 gives five positions whose
    // codes are 0, 0, 0, '2' and '4'.
    size_t n = std::max<size_t>(digits.size(), 5);
    for (size_t i = 0; i < 5; ++i) {
        size_t at = n - 1 - i;
        unsigned char c = at < digits.size() ? static_cast<unsigned char>(digits[at]) : 0;
        // Each character code is taken modulo 26 to pick a letter of the table.
        name[i] = kLetters[c % 26];
    }
    name[5] = '\0';
}

std::string pw_create_temp_file(const std::string& prefix, const std::string& suffix) {
    uint32_t tick = platform::tick_count();
    // Successive tick values are tried until a name is free, at most 100000 times.
    for (uint32_t attempt = 0; attempt < 100000; ++attempt) {
        char name[6];
        pw_make_temp_name(name, tick + attempt);
        std::string path = prefix + name + suffix;
        // "x": fails when the file exists, so no existing file is ever reused.
        if (FILE* f = std::fopen(path.c_str(), "wbx")) {
            // The file is left empty and closed; only its path is returned.
            std::fclose(f);
            return path;
        }
        // A failed open on a path that does not exist means the folder itself cannot take the
        // file, so the search stops with an empty path.
        if (platform::path_exists(path)) continue;
        return {};  // the folder cannot take the file
    }
    return {};
}
