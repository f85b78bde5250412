/*
 * Manages the life of a writer context: creating it with optional allocation hooks and the
 * registered modules, opening an output file, finishing that file by its document mode, and
 * freeing it. A process-wide, mutex-guarded module registry is copied into each new context, whose
 * hooks then run at document init, document free and context delete. A context counts as valid
 * while its magic field holds kPwMagic. The top of the scope stack tells whether a document is
 * open (PwScopeDocument) or not (PwScopeObject); most calls check it and report order errors.
 * Output goes through callbacks that pw_use_output_file points at stdio on a FILE.
 */
#include "writer/PwDocument.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/Platform.h"
#include "platform/TempFileCleanup.h"
#include "writer/doc_info.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Modules in registration order, without duplicates; read and written only under registryMutex.
std::vector<const PwModule*>& registry() {
    static std::vector<const PwModule*> modules;
    return modules;
}

void emptyErrorHandler(PwDocument*, int, const char*) {}

// Resets the encryption block, wiping the secrets.
void wipeCrypt(PwDocument* doc) {
    platform::secure_wipe(&doc->crypt, sizeof doc->crypt);
    doc->crypt = PwCryptState{};
}

}  // namespace

// --- Modules ------------------------------------------------------------------------------

void pw_register_module(const PwModule* module) {
    if (!module) return;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& list = registry();
    // Registering the same pointer twice is ignored. Contexts created earlier keep the module list
    // they copied at creation.
    if (std::find(list.begin(), list.end(), module) == list.end()) list.push_back(module);
}

// hook is a pointer to a function-pointer member of PwModule; modules whose hook is null are
// skipped, and the rest run in the order of doc->modules.
void pw_run_modules(PwDocument* doc, void (*PwModule::*hook)(PwDocument*)) {
    if (!pw_is_valid(doc)) return;
    for (const PwModule* m : doc->modules)
        if (m->*hook) (m->*hook)(doc);
}

void pw_add_module(PwDocument* doc, const PwModule* module) {
    if (!pw_is_valid(doc) || !module) return;
    if (std::find(doc->modules.begin(), doc->modules.end(), module) == doc->modules.end())
        doc->modules.push_back(module);
}

// --- Default hooks ------------------------------------------------------------------------

void* pw_default_alloc(PwDocument* doc, size_t size, const char*) {
    // A zero size becomes 1 so that a block can still be returned. With a context the block comes
    // zeroed from calloc; without one, as for the context's own allocation, malloc leaves it
    // uninitialized.
    if (size == 0) size = 1;
    return doc ? std::calloc(1, size) : std::malloc(size);
}

void* pw_default_calloc(PwDocument* doc, size_t size, const char* what) {
    // Without an alloc hook calloc is used directly; otherwise the hook's block is zeroed here for
    // size bytes.
    if (!doc || !doc->allocHook) return std::calloc(1, size ? size : 1);
    void* block = doc->allocHook(doc, size, what);
    if (block) std::memset(block, 0, size);
    return block;
}

void* pw_default_realloc(PwDocument*, void* block, size_t size, const char*) {
    return std::realloc(block, size ? size : 1);
}

void pw_default_free(PwDocument*, void* block) { std::free(block); }

// --- Life cycle ---------------------------------------------------------------------------

PwDocument* pw_new_context(PwErrorHandler errorHandler, PwAllocHook alloc, PwReallocHook realloc,
                           PwFreeHook free, void* opaque) {
    static std::once_flag standardModules;
    // pw_register_standard_modules runs once per process, before the first context copies the
    // registry.
    std::call_once(standardModules, pw_register_standard_modules);
    if (!errorHandler) errorHandler = emptyErrorHandler;
    // When no alloc hook is given, realloc and free are replaced too, so a caller's realloc or
    // free is never paired with malloc blocks. With an alloc hook, a missing realloc or free falls
    // back to the default.
    if (!alloc) {
        alloc = pw_default_alloc;
        realloc = pw_default_realloc;
        free = pw_default_free;
    }
    if (!free) free = pw_default_free;
    if (!realloc) realloc = pw_default_realloc;
    void* memory = alloc(nullptr, sizeof(PwDocument), "PwDocument");
    // On allocation failure a stack temporary with the magic and opaque set lets the error handler
    // receive a valid context; its magic is cleared again before returning null.
    if (!memory) {
        PwDocument temporary;
        temporary.magic = kPwMagic;
        temporary.opaque = opaque;
        errorHandler(&temporary, PwErrMemory, "");
        temporary.magic = 0;
        return nullptr;
    }
    // Placement new over the raw block; pw_delete_context_impl ends it with an explicit destructor
    // call followed by the free hook.
    PwDocument* doc = new (memory) PwDocument();
    doc->magic = kPwMagic;
    doc->errorHandler = errorHandler;
    doc->allocHook = alloc;
    doc->callocHook = pw_default_calloc;
    doc->reallocHook = realloc;
    doc->freeHook = free;
    doc->opaque = opaque;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        doc->modules = registry();
    }
    // A null out after pw_out_create means the output could not be set up, and the context is
    // deleted at once.
    pw_out_create(doc);
    if (!doc->out) {
        pw_report_error(doc, PwErrMemory);
        pw_delete_context(doc);
        return nullptr;
    }
    return doc;
}

PwDocument* pw_create_context() { return pw_new_context(nullptr, nullptr, nullptr, nullptr, nullptr); }

PwDocument* pw_create_default() { return pw_create_context(); }

int pw_open_file(PwDocument* doc, const char* name) {
    if (!pw_is_valid(doc)) return -1;
    // A document that is still open is reported and its data freed, which also closes its output,
    // before the new one starts.
    if (!(pw_scope_top(doc) & PwScopeObject)) {
        pw_report_scope_error(doc);
        pw_free_document_data(doc);  // never leak the open document's output
    }
    doc->docMode = PwDocNewFile;
    pw_init_modules(doc);
    // With a null or empty name no file or callbacks are attached; the header is still written to
    // the context's output.
    if (name && *name) {
        if (std::strcmp(name, "-") == 0) {
            doc->file = stdout;  // no line-end translation on this platform
        } else {
            doc->file = std::fopen(name, "wb");
            // When the file cannot be created, the tables just initialized are freed and the scope
            // is set back to Object, leaving the context with no document.
            if (!doc->file) {
                pw_free_document_data(doc);
                pw_set_scope(doc, PwScopeObject);
                return -1;
            }
        }
        pw_use_output_file(doc, doc->file, name);
    }
    pw_write_header(doc);
    return 1;
}

void pw_use_output_file(PwDocument* doc, FILE* file, const char* name) {
    doc->file = file;
    doc->writeCallback = pw_file_write_cb;
    doc->readCallback = pw_file_read_cb;
    doc->seekCallback = pw_file_seek_cb;
    doc->tellCallback = pw_file_tell_cb;
    doc->closeCallback = pw_file_close_cb;
    doc->fileName = name;
    doc->idName = name;
}

PwDocument* pw_new_document(const char* name, int compatibility) {
    PwDocument* doc = pw_create_default();
    if (!doc) return nullptr;
    doc->compatibility = compatibility;
    // Compatibility is set before pw_open_file, which writes the header.
    if (pw_open_file(doc, name) != 1) {
        pw_delete_context(doc);
        return nullptr;
    }
    return doc;
}

bool pw_close_document(PwDocument* doc) {
    if (!pw_is_valid(doc)) return false;
    int top = pw_scope_top(doc);
    // Scope Object means no document is open, so the call returns false without touching the
    // output.
    if (top & PwScopeObject) {  // no document open: nothing to finish
        pw_report_scope_error(doc);
        return false;
    }
    if (!(top & PwScopeDocument)) pw_report_scope_error(doc);
    // In error scope nothing is finished, but the output is still flushed and the data freed
    // below. A document with no pages is reported and still finished.
    if (top != PwScopeError) {
        if (doc->pageCount == 0) pw_report_error(doc, PwErrOrder);
        switch (doc->docMode) {
        // Append and rewrite modes finish through hooks set elsewhere on the context; a missing
        // hook marks the output failed instead. PwDocMode3 finishes nothing.
        case PwDocAppend:
            if (doc->finishAppend) doc->finishAppend(doc);
            else pw_out_fail(doc);
            break;
        case PwDocMode3:
            break;
        case PwDocRewrite:
            if (doc->finishRewrite) doc->finishRewrite(doc);
            else pw_out_fail(doc);
            break;
        default:
            pw_finish_new_file(doc);
        }
    }
    // Flushed before the data is freed, because pw_free_document_data closes the output file.
    pw_out_flush(doc);
    pw_free_document_data(doc);
    bool ok = !pw_out_failed(doc) && !pw_out_pending(doc);
    if (!doc->writeCallback && !pw_out_failed(doc)) ok = true;  // buffer-only contexts
    pw_set_scope(doc, PwScopeObject);
    return ok;
}

bool pw_close_and_cleanup(PwDocument* doc) {
    if (!pw_is_valid(doc)) return false;
    // The close result is kept, and the context is deleted whatever it was.
    bool ok = pw_close_document(doc);
    pw_delete_context(doc);
    return ok;
}

void pw_delete_context(PwDocument* doc) { pw_delete_context_impl(doc); }

void pw_delete_context_impl(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_unwatch_update(doc);
    int top = pw_scope_top(doc);
    if (!(top & PwScopeObject)) pw_report_scope_error(doc);
    // Output still pending at delete is reported as an order error unless the scope is Error.
    if (top != PwScopeError && pw_out_pending(doc)) pw_report_error(doc, PwErrOrder);
    // Document data is freed only while a document is open; pw_close_document has already freed it
    // otherwise.
    if (top != PwScopeObject) pw_free_document_data(doc);
    pw_out_free(doc);
    pw_run_modules(doc, &PwModule::deleteContext);
    wipeCrypt(doc);
    // The free hook is copied out before the destructor ends the object that holds it.
    PwFreeHook free = doc->freeHook;
    doc->magic = 0;
    doc->~PwDocument();
    free(nullptr, doc);
}

void pw_init_tables(PwDocument* doc) {
    // Starting sizes: 2048 object slots with offset -1 for unset, 512 page slots and 64 leaf
    // nodes.
    doc->objectOffsets.assign(2048, -1);
    doc->objectGenerations.assign(2048, 0);
    doc->lastObject = 0;
    doc->contentStreams.clear();
    doc->contentStreams.reserve(64);
    doc->contentFlags.clear();
    doc->contentFlags.reserve(64);
    doc->pageList.assign(512, -1);
    doc->pageCount = 0;
    doc->leafNodes.assign(64, 0);
    doc->currentLeaf = 0;
    doc->pagesInLeaf = 0;
    // The watch must be removed before edit is reset; the reset sets updateWatch to -1, which
    // would drop the handle without unwatching it.
    pw_unwatch_update(doc);
    doc->edit = PwEditState{};
    doc->pdi = PdiState{};
    doc->pdi.sources.resize(1);
    doc->pageObjects.clear();
    doc->pageObjects.reserve(512);
    // The MD5 state started here is consumed by pw_make_resource_prefix at the end of
    // pw_init_modules.
    md5_init(&doc->md5);
    doc->catalogNumber = 0;
    doc->infoNumber = 0;
    doc->pageMode = 0;
    doc->openActionKind = 0;
    doc->openActionPage = 1;
    doc->outlineDestKind = 0;
    doc->viewerPreferences = 0;
    doc->uriBase.clear();
    doc->metadataNumber = 0;
    doc->threadsNumber = 0;
    doc->resourcesNumber = 0;
    doc->lengthNumber = 0;
    doc->inStream = 0;
    doc->procSetBits = 0;
    doc->contentStart = 0;
    doc->thumbNumber = -1;
    doc->insertPosition = 0;
    pw_set_scope(doc, PwScopeDocument);
}

void pw_init_modules(PwDocument* doc) {
    // Order matters: tables and scope first, then the module hooks, then the output reset and the
    // resource prefix, which finalizes the MD5 state that pw_init_tables started.
    pw_init_tables(doc);
    pw_clear_info(doc);
    pw_clear_transition(doc);
    pw_clear_outlines(doc);
    pw_run_modules(doc, &PwModule::initDocument);
    pw_out_reset(doc);
    pw_make_resource_prefix(doc);
}

void pw_free_document_data(PwDocument* doc) {
    if (!pw_is_valid(doc)) return;
    pw_unwatch_update(doc);  // before the file is closed: its descriptor may be reused
    // A failed close marks the output failed, which turns pw_close_document's result false.
    if (doc->writeCallback && !pw_close_output(doc)) pw_out_fail(doc);
    doc->writeCallback = nullptr;
    doc->readCallback = nullptr;
    doc->seekCallback = nullptr;
    doc->tellCallback = nullptr;
    doc->closeCallback = nullptr;
    doc->pageObjects = {};
    doc->pdi = PdiState{};
    doc->edit = PwEditState{};
    doc->objectOffsets = {};
    doc->objectGenerations = {};
    doc->pageList = {};
    doc->contentStreams = {};
    doc->contentFlags = {};
    doc->leafNodes = {};
    pw_free_info(doc);
    pw_free_outlines(doc);
    pw_run_modules(doc, &PwModule::freeDocument);
    wipeCrypt(doc);
    platform::secure_wipe(&doc->md5, sizeof doc->md5);
}

void pw_watch_update(PwDocument* doc, int fd) {
    if (!pw_is_valid(doc)) return;
    pw_unwatch_update(doc);
    // The watch is made for the length at open. Any earlier watch is removed first, so a context
    // holds at most one.
    doc->edit.updateWatch = platform::watch_update(fd, doc->edit.openedLength);
}

void pw_unwatch_update(PwDocument* doc) {
    if (!pw_is_valid(doc) || doc->edit.updateWatch < 0) return;
    platform::unwatch_update(doc->edit.updateWatch);
    doc->edit.updateWatch = -1;
}

bool pw_close_output(PwDocument* doc) {
    if (!pw_is_valid(doc)) return false;
    bool ok = true;
    // closeCallback runs only while a write callback is set; file and name are cleared whatever it
    // returns.
    if (doc->writeCallback && doc->closeCallback) ok = doc->closeCallback(doc);
    doc->file = nullptr;
    doc->fileName.clear();
    return ok;
}

void pw_make_resource_prefix(PwDocument* doc) {
    static std::atomic<uint64_t> counter{0};
    static const char kLetters[] = "XVUTEQYONMLGIHJZFSDCBARKWP";
    uint8_t text[16] = {};
    std::string ticks = std::to_string(platform::tick_count());
    // The tick count's decimal text is cut or zero-padded to 16 bytes before hashing, and the
    // serial adds 8 more bytes.
    std::memcpy(text, ticks.data(), std::min(ticks.size(), sizeof text));
    uint64_t serial = counter.fetch_add(1);  // two contexts of one millisecond differ
    uint8_t serialBytes[8];
    for (int i = 0; i < 8; ++i) serialBytes[i] = uint8_t(serial >> (8 * i));
    md5_update(&doc->md5, text, sizeof text);
    md5_update(&doc->md5, serialBytes, sizeof serialBytes);
    uint8_t digest[16];
    md5_final(digest, &doc->md5);
    // Each letter is a digest byte modulo 26, used as an index into kLetters. Example: byte 30
    // gives index 4, which is 'E'.
    for (int i = 0; i < 5; ++i) doc->resourcePrefix[i] = kLetters[digest[i] % 26];
    doc->resourcePrefix[5] = 0;
}

// --- Default output callbacks ---------------------------------------------------------------

size_t pw_file_write_cb(PwDocument* doc, const uint8_t* bytes, size_t count) {
    if (!doc->file) return 0;
    return std::fwrite(bytes, 1, count, doc->file);
}

size_t pw_file_read_cb(PwDocument* doc, uint8_t* bytes, size_t count) {
    if (!doc->file) return 0;
    return std::fread(bytes, 1, count, doc->file);
}

int pw_file_seek_cb(PwDocument* doc, int64_t offset, int origin) {
    if (!doc->file) return 0;
    // Origin 1 maps to SEEK_CUR, 2 to SEEK_END and any other value to SEEK_SET; the callback
    // returns 1 on success and 0 otherwise.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(doc->file, off_t(offset), whence) == 0 ? 1 : 0;
}

int64_t pw_file_tell_cb(PwDocument* doc) {
    if (!doc->file) return 0;
    off_t at = ftello(doc->file);
    // A negative ftello result, meaning an error, is reported as position 0.
    return at < 0 ? 0 : int64_t(at);
}

bool pw_file_close_cb(PwDocument* doc) {
    if (!doc->file) return true;
    if (doc->fileName == "-") return std::fflush(doc->file) == 0;  // standard output stays open
    bool ok = std::fflush(doc->file) == 0;
    // fclose runs even after a failed flush, and either failure makes the result false.
    ok = (std::fclose(doc->file) == 0) && ok;
    doc->file = nullptr;
    return ok;
}

// --- Validity, scope and diagnostics ----------------------------------------------------

bool pw_is_valid(const PwDocument* doc) { return doc && doc->magic == kPwMagic; }

int pw_scope_top(const PwDocument* doc) {
    if (!pw_is_valid(doc)) return 0;
    // Returns the entry at scopeIndex, or 0 for an invalid context.
    return doc->scopeStack[doc->scopeIndex];
}

void pw_set_scope(PwDocument* doc, int scope) {
    if (pw_is_valid(doc)) doc->scopeStack[doc->scopeIndex] = scope;
}

int pw_scope_push(PwDocument* doc, int scope) {
    // Push stops once scopeIndex reaches 3 and pop stops at 0, so indices stay within 0 to 3 and
    // the bottom entry is never popped.
    if (!pw_is_valid(doc) || doc->scopeIndex >= 3) return 0;
    doc->scopeStack[++doc->scopeIndex] = scope;
    return 1;
}

int pw_scope_pop(PwDocument* doc) {
    if (!pw_is_valid(doc) || doc->scopeIndex <= 0) return 0;
    doc->scopeStack[doc->scopeIndex--] = 0;
    return 1;
}

void pw_report_error_text(PwDocument* doc, int errorClass, const char* message) {
    if (!pw_is_valid(doc)) return;
    ++doc->errorCount;
    doc->lastErrorClass = errorClass;
    if (doc->errorHandler) doc->errorHandler(doc, errorClass, message ? message : "");
}

void pw_report_error_list(PwDocument* doc, int errorClass, const char* format,
                          std::initializer_list<PwFormatArg> args) {
    // formattingReport blocks re-entry: an error reported while this message is being formatted is
    // dropped rather than recursing.
    if (!pw_is_valid(doc) || doc->formattingReport) return;
    std::string message;
    doc->formattingReport = true;
    pw_vformat(doc, message, format, args);
    doc->formattingReport = false;
    pw_report_error_text(doc, errorClass, message.c_str());
}

void pw_report_scope_error(PwDocument* doc, const char* message) {
    pw_report_error_text(doc, PwErrOrder, message);
}

// --- Info values --------------------------------------------------------------------------

PwInfoValue* pw_info_slot(PwDocument* doc, const char* key) {
    if (!pw_is_valid(doc) || !key) return nullptr;
    struct Slot {
        const char* key;
        PwInfoValue PwDocument::*slot;
    };
    static const Slot kSlots[] = {
        {"Title", &PwDocument::title},         {"Author", &PwDocument::author},
        {"Subject", &PwDocument::subject},     {"Keywords", &PwDocument::keywords},
        {"Creator", &PwDocument::creator},     {"Producer", &PwDocument::producer},
        {"CreationDate", &PwDocument::creationDate}, {"ModDate", &PwDocument::modDate},
        {"Trapped", &PwDocument::trapped},
    };
    // Keys match exactly and case-sensitively; any other key returns null and goes to the extra
    // list.
    for (const Slot& s : kSlots)
        if (std::strcmp(s.key, key) == 0) return &(doc->*s.slot);
    return nullptr;
}

void pw_set_info_bytes(PwDocument* doc, const char* key, const uint8_t* bytes, size_t length,
                       bool counted) {
    if (!pw_is_valid(doc) || !key || !*key) return;
    PwInfoValue value;
    // A null bytes pointer leaves the value absent: a standard slot is emptied, and an extra entry
    // with that key is removed.
    if (bytes) {
        value.present = true;
        value.counted = counted;
        value.bytes.assign(reinterpret_cast<const char*>(bytes), length);
    }
    if (PwInfoValue* slot = pw_info_slot(doc, key)) {
        *slot = std::move(value);
        return;
    }
    auto& extra = doc->extraInfo;
    auto it = std::find_if(extra.begin(), extra.end(),
                           [&](const PwInfoEntry& e) { return e.key == key; });
    // Extra keys keep their insertion order; setting an existing key replaces its value in place.
    if (!value.present) {
        if (it != extra.end()) extra.erase(it);
    } else if (it != extra.end()) {
        it->value = std::move(value);
    } else {
        extra.push_back({key, std::move(value)});
    }
}

void pw_set_info(PwDocument* doc, const char* key, const char* value) {
    // A null value removes the key, while an empty string stores a present, empty value.
    pw_set_info_bytes(doc, key, reinterpret_cast<const uint8_t*>(value),
                      value ? std::strlen(value) : 0, false);
}
