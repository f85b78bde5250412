// Opening a file in append mode and the handle table of such documents.
#include <strings.h>

#include <array>
#include <cstring>

#include "platform/TempFileCleanup.h"
#include "writer/PwDocument.h"
#include "writer/append.h"
#include "writer/append_scan.h"
#include "writer/content/stamp_support.h"
#include "writer/output_stream.h"

namespace {

constexpr int kHandleSlots = 1023;
std::array<PwDocument*, kHandleSlots + 1> g_handles{};  // slot 0 unused

constexpr const char* kHeaders[] = {"%PDF-1.1", "%PDF-1.2", "%PDF-1.3",
                                    "%PDF-1.4", "%PDF-1.5", "%PDF-1.6"};

// The header's position in the first 16 bytes: -1 when the file cannot be read, -3 when no
// accepted header stands there.
int64_t header_offset(const char* name) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return -1;
    char head[16];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const void* at = std::memchr(head, '%', n);
    if (!at) return -3;
    const size_t offset = size_t(static_cast<const char*>(at) - head);
    if (offset + 8 > n) return -3;
    for (const char* h : kHeaders)
        if (strncasecmp(head + offset, h, 8) == 0) return int64_t(offset);
    return -3;
}

// Every write goes to the end of the file (also after our own reads moved the position).
size_t append_write_cb(PwDocument* doc, const uint8_t* bytes, size_t count) {
    if (!doc->file || fseeko(doc->file, 0, SEEK_END) != 0) return 0;
    return std::fwrite(bytes, 1, count, doc->file);
}

bool fetch_input_object(PwDocument* doc, int32_t number, std::string& dictText) {
    return pw_append_object_value(doc, number, dictText);
}

void install_file(PwDocument* doc, FILE* file, const char* name) {
    pw_use_output_file(doc, file, name);
    doc->writeCallback = append_write_cb;
}

int fail_open(PwDocument* doc, int code) {
    pw_free_document_data(doc);  // closes the file
    pw_set_scope(doc, PwScopeObject);
    return code;
}

// A file that does not end with a line end gets one before the update.
void supply_line_end(PwDocument* doc) {
    std::string last;
    const int64_t length = doc->edit.openedLength;
    if (length > 0 && pw_read_at(doc, length - 1, 1, last) && last[0] != '\n' && last[0] != '\r')
        pw_out_puts(doc, "\r");
}

}  // namespace

int pw_handle_alloc(PwDocument* doc) {
    for (int h = 1; h <= kHandleSlots; ++h) {
        if (g_handles[size_t(h)] == nullptr) {
            g_handles[size_t(h)] = doc;
            return h;
        }
    }
    return 0;
}

PwDocument* pw_handle_get(int handle) {
    return handle >= 1 && handle <= kHandleSlots ? g_handles[size_t(handle)] : nullptr;
}

int pw_handle_release(int handle) {
    if (handle < 1 || handle > kHandleSlots) return 0;
    g_handles[size_t(handle)] = nullptr;
    return 1;
}

int pw_open_handle(const char* name) {
    if (!name || !*name) return 0;
    int code = 0;
    PwDocument* doc = pw_new_append(name, &code);
    if (!doc) return code;
    const int handle = pw_handle_alloc(doc);
    if (handle == 0) {
        pw_close_and_cleanup(doc);
        return -1;
    }
    pw_reset_stamp_defaults(doc, 0);
    return handle;
}

PwDocument* pw_new_append(const char* name, int* code) {
    PwDocument* doc = pw_create_default();
    if (!doc) {
        if (code) *code = -1;
        return nullptr;
    }
    const int r = pw_open_append(doc, name);
    if (r != 1) {
        pw_delete_context(doc);
        if (code) *code = r;
        return nullptr;
    }
    if (code) *code = 1;
    return doc;
}

int pw_open_append(PwDocument* doc, const char* name) {
    if (!pw_is_valid(doc) || !name || !*name || std::strcmp(name, "-") == 0) return -1;
    const int64_t header = header_offset(name);
    if (header < 0) return int(header);
    if (!(pw_scope_top(doc) & PwScopeObject)) {
        pw_report_scope_error(doc);
        return -1;
    }
    // "a": every write appends; the file's permissions are left as they are.
    FILE* file = std::fopen(name, "a+b");
    if (!file) return -1;
    // Unbuffered: every write reaches the file when it is made and its count is checked, so
    // no byte of the update is left for the close to write (where a failure could no longer
    // be undone). The writer buffers its output itself.
    if (std::setvbuf(file, nullptr, _IONBF, 0) != 0) {
        std::fclose(file);
        return -1;
    }
    // A write past the file-size limit must fail (the update is then truncated away), not
    // end the process with part of an update in the input.
    platform::ignore_file_size_signal();
    doc->docMode = PwDocAppend;
    pw_init_modules(doc);
    install_file(doc, file, name);
    doc->edit.headerOffset = header;
    if (doc->seekCallback(doc, 0, 2) != 1) return fail_open(doc, -1);
    doc->edit.openedLength = doc->tellCallback(doc);
    const int r = pw_read_trailer(doc);
    if (r != 1) return fail_open(doc, r == -2 ? -2 : -1);
    doc->out->written = doc->edit.openedLength;
    doc->catalogNumber = doc->edit.root;
    doc->infoNumber = doc->edit.infoNumber;
    doc->finishAppend = pw_finish_append;
    doc->content.fetchInputObject = [doc](int32_t number, std::string& text) {
        return fetch_input_object(doc, number, text);
    };
    pw_watch_update(doc, fileno(file));  // a signal cuts the update away (ended at close)
    supply_line_end(doc);
    return 1;
}
