// The writer's document context: the whole state of one PDF being written, its life cycle
// (create, start a document, close, delete), its hooks and the table of module hooks
// through which the page-content, font, image, annotation, import and edit modules take
// part in starting, paging and finishing a document.
//
// Every writer operation is a free function pw_* taking the context first; a function given
// a null or dead context does nothing and returns its failure value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "reader/Md5.h"
#include "reader/Rc4.h"
#include "writer/EditState.h"
#include "writer/PdiState.h"
#include "writer/PwFormatArg.h"
#include "writer/content/PwContentState.h"
#include "writer/content/stamp_support.h"
#include "writer/fonts/PwFontTable.h"

struct PwDocument;
struct PwOutStream;

inline constexpr uint32_t kPwMagic = 0x126960A1;

// Scope codes; the top of the scope stack says which calls are allowed.
enum PwScope : int32_t {
    PwScopeObject = 1,    // no document open
    PwScopeDocument = 2,  // between pages
    PwScopePage = 4,
    PwScopePattern = 8,
    PwScopeTemplate = 16,
    PwScopePath = 32,
    PwScopeError = 64,  // tested, never set
};

// Error classes passed to pw_report_error.
enum PwErrorClass : int32_t {
    PwErrMemory = 1,
    PwErrWrite = 2,     // output write, seek, flush or close failed
    PwErrOrder = 3,     // wrong call order, refused request
    PwErrValue = 9,     // value out of range
    PwErrInternal = 10, // compression or format error
    PwErrPageSize = 11, // page size outside 3..14400 points (PDF 1.3 and later)
};

enum PwDocMode : int32_t {
    PwDocNewFile = 0,
    PwDocRewrite = 1,
    PwDocAppend = 2,
    PwDocMode3 = 3,
    PwDocMode4 = 4,
};

// Flush mode bits.
enum PwFlushMode : int32_t {
    PwFlushPage = 1,        // hand the buffer to the write callback after every page
    PwFlushWhenFull = 0x10,
    PwFlushHuge = 0x20,     // flush when the buffer has grown past 5 MB
};

// 0 off, 3 AES-128, any other non-zero value RC4.
enum PwCryptMode : int32_t {
    PwCryptNone = 0,
    PwCryptRc4 = 1,
    PwCryptAes128 = 3,
};

enum PwTransitionKind : int32_t {
    PwTransNone = 0,
    PwTransSplit,
    PwTransBlinds,
    PwTransBox,
    PwTransWipe,
    PwTransDissolve,
    PwTransGlitter,
    PwTransReplace,  // "R"
};

// ProcSet usage bits of the current page.
enum PwProcSetBits : int32_t {
    PwUsesImageB = 1,
    PwUsesImageC = 2,
    PwUsesImageI = 4,
    PwUsesText = 8,
};

// Hooks. The text argument of the allocation hooks names the allocation for diagnostics.
using PwErrorHandler = void (*)(PwDocument* doc, int errorClass, const char* message);
using PwAllocHook = void* (*)(PwDocument* doc, size_t size, const char* what);
using PwReallocHook = void* (*)(PwDocument* doc, void* block, size_t size, const char* what);
using PwFreeHook = void (*)(PwDocument* doc, void* block);

// Output callbacks. write returns the count written (fewer means failure); seek returns 1 on
// success (origin 0 start, 1 current, 2 end); tell returns the position (0 when unknown);
// close returns true when everything reached its destination (called once, at the end).
using PwWriteCallback = size_t (*)(PwDocument* doc, const uint8_t* bytes, size_t count);
using PwReadCallback = size_t (*)(PwDocument* doc, uint8_t* bytes, size_t count);
using PwSeekCallback = int (*)(PwDocument* doc, int64_t offset, int origin);
using PwTellCallback = int64_t (*)(PwDocument* doc);
using PwCloseCallback = bool (*)(PwDocument* doc);

// One Info value. counted marks a binary value (UTF-16BE with FE FF, may hold NUL bytes);
// the bytes never include a terminator.
struct PwInfoValue {
    bool present = false;
    bool counted = false;
    std::string bytes;
};

struct PwInfoEntry {  // a further Info key
    std::string key;
    PwInfoValue value;
};

// A page dictionary waiting for the page tree: its object number (base included) and the
// complete object text from "N 0 obj " to "endobj ".
struct PwPageObject {
    int32_t number = 0;
    std::string text;
};

struct PwOutlineItem {
    int32_t number = 0;
    int32_t prev = 0;  // object numbers of the siblings, 0 none
    int32_t next = 0;
    int32_t parent = 0;  // indices into the outline table
    int32_t firstChild = 0;
    int32_t lastChild = 0;
    std::string title;
    int32_t count = 0;  // descendants
    int32_t open = 0;
    int32_t destKind = 0;  // 0 XYZ, 1 Fit, 2 FitH, 3 FitV, 4 FitB
    int32_t page = 0;
    int32_t xyzTop = 0;
};

// Encryption block.
struct PwCryptState {
    int32_t mode = PwCryptNone;
    int32_t encryptNumber = 0;
    uint8_t ownerPassword[32] = {};
    size_t ownerPasswordLength = 0;
    uint8_t userPassword[32] = {};
    size_t userPasswordLength = 0;
    int32_t permissions = -4;  // P
    int32_t keyLength = 0;     // 5 or 16 bytes
    uint8_t O[32] = {};
    uint8_t U[32] = {};
    uint8_t fileKey[16] = {};
    uint8_t fileId[16] = {};   // first /ID string
    uint8_t fileId2[16] = {};  // second /ID string (edit mode)
    bool fileIdMade = false;
};

struct PwImageTable;  // images and XObjects (owned by the image module)
struct PwAnnotState;  // annotation defaults and the page's annotation list

// The hooks of one writer module. Every pointer may be null. Hooks run in registration
// order; each gets the context, whose module state the module owns.
struct PwModule {
    const char* name = "";
    // Start of every document (pw_init_modules), after the core tables.
    void (*initDocument)(PwDocument* doc) = nullptr;
    // End of every document (pw_free_document_data): release what initDocument made.
    void (*freeDocument)(PwDocument* doc) = nullptr;
    // A page begins (new page or edited page), after the core page reset.
    void (*pageBegin)(PwDocument* doc) = nullptr;
    // A content stream is about to close (end an open text object).
    void (*contentEnd)(PwDocument* doc) = nullptr;
    // A page ends, before its last content stream closes (page-end resets).
    void (*pageEnd)(PwDocument* doc) = nullptr;
    // Appends entries to the page dictionary text after /Thumb (the /Annots array).
    void (*pageDictEntries)(PwDocument* doc, std::string& pageText) = nullptr;
    // Objects written after the page dictionary is stored and before its resources object
    // (annotation objects).
    void (*pageObjects)(PwDocument* doc) = nullptr;
    // Entries of the page's resources dictionary before /ProcSet (/XObject) ...
    void (*resourcesBeforeProcSet)(PwDocument* doc) = nullptr;
    // ... and after it (/ColorSpace, /Pattern, /Font).
    void (*resourcesAfterProcSet)(PwDocument* doc) = nullptr;
    // After the resources object (release the page's annotation list).
    void (*pageDone)(PwDocument* doc) = nullptr;
    // Document-end objects (fonts, colour spaces) before the page tree.
    void (*documentEnd)(PwDocument* doc) = nullptr;
    // The context is being deleted (shared resources).
    void (*deleteContext)(PwDocument* doc) = nullptr;
};

// Adds a module to the process-wide list that every new context copies. Adding the same
// module (same address) twice has no effect. Thread-safe.
void pw_register_module(const PwModule* module);
// Adds a module to this context only (tests, optional modules).
void pw_add_module(PwDocument* doc, const PwModule* module);
// Runs one hook of every module of the context, e.g.
// pw_run_modules(doc, &PwModule::pageBegin).
void pw_run_modules(PwDocument* doc, void (*PwModule::*hook)(PwDocument*));
// Registers the modules linked into the program; defined in writer/standard_modules.cpp and
// run once before the first context is made.
void pw_register_standard_modules();

struct PwDocument {
    uint32_t magic = 0;
    int32_t compatibility = 14;  // 10..18 for PDF 1.0..1.8
    int32_t headerCompatibility = 0;  // the compatibility the header was written with
    int32_t scopeStack[4] = {PwScopeObject, 0, 0, 0};
    int32_t scopeIndex = 0;

    // Info slots.
    PwInfoValue keywords, subject, title, creator, author, producer;
    std::vector<PwInfoEntry> extraInfo;
    PwInfoValue creationDate, modDate, trapped;

    // Output.
    FILE* file = nullptr;  // the file this context opened (null for callbacks of others)
    std::string fileName;  // the output name ("-" standard output); empty without a file
    // The name mixed into the file identifier: the final output name when the file is
    // written under a temporary name first (set it before pw_set_encryption); defaults to
    // fileName.
    std::string idName;
    PwOutStream* out = nullptr;  // owned
    int32_t flushMode = PwFlushPage;
    PwWriteCallback writeCallback = nullptr;
    PwReadCallback readCallback = nullptr;
    PwSeekCallback seekCallback = nullptr;
    PwTellCallback tellCallback = nullptr;
    PwCloseCallback closeCallback = nullptr;
    void* ioHandle = nullptr;  // free for callbacks installed by other modules

    int32_t floatDigits = 4;  // 3..6

    // Hooks.
    PwErrorHandler errorHandler = nullptr;
    PwAllocHook allocHook = nullptr;
    PwAllocHook callocHook = nullptr;
    PwReallocHook reallocHook = nullptr;
    PwFreeHook freeHook = nullptr;
    void* opaque = nullptr;
    int32_t errorCount = 0;      // reports since the context was made
    int32_t lastErrorClass = 0;
    bool formattingReport = false;  // set while a report's message is being formatted

    // Catalog and trailer.
    int32_t catalogNumber = 0;
    int32_t infoNumber = 0;
    int32_t pageMode = 0;        // 1..6: UseNone .. UseAttachments
    int32_t openActionKind = 0;  // 1 Fit, 2 FitH, 3 FitV, 4 FitB
    int32_t openActionPage = 1;
    int32_t outlineDestKind = 0;
    int32_t viewerPreferences = 0;
    std::string uriBase;
    int32_t metadataNumber = 0;  // catalog /Metadata, /Threads when above 0
    int32_t threadsNumber = 0;

    // Object table: offset (-1 until written) and generation per internal number.
    std::vector<int64_t> objectOffsets;
    std::vector<int32_t> objectGenerations;
    int32_t lastObject = 0;

    // Page list (index 1..pageCount; -1 = number not yet assigned).
    std::vector<int32_t> pageList;
    int32_t pageCount = 0;
    // Leaf /Pages nodes, one per ten pages.
    std::vector<int32_t> leafNodes;
    int32_t currentLeaf = 0;
    int32_t pagesInLeaf = 0;

    int32_t docMode = PwDocNewFile;
    // How pw_close_document finishes documents of mode 1 (rewrite) and 2 (append); set by
    // the module that started such a document. Mode 0 is the new-file writer.
    void (*finishRewrite)(PwDocument* doc) = nullptr;
    void (*finishAppend)(PwDocument* doc) = nullptr;
    std::vector<PwPageObject> pageObjects;  // deferred page dictionaries

    // Current page.
    int32_t resourcesNumber = 0;
    int32_t lengthNumber = 0;
    std::vector<int32_t> contentStreams;  // object numbers of the page's content streams
    std::vector<int32_t> contentFlags;    // 1: goes before the old content (edit mode)
    int32_t inStream = 0;
    int32_t transition = PwTransNone;
    float duration = 0;
    int32_t procSetBits = 0;
    int64_t contentStart = 0;  // offset where the open stream's data began
    int64_t contentLead = 0;   // bytes that open every stream (the edit mode's line end)
    float pageWidth = 0, pageHeight = 0;
    float cropBox[4] = {}, bleedBox[4] = {}, trimBox[4] = {}, artBox[4] = {};
    int32_t thumbNumber = -1;
    int32_t pageRotation = 0;    // 0, 90, 180, 270
    int32_t insertPosition = 0;  // of the current page (edit mode)

    int32_t compression = 6;  // 0..9
    Md5Context md5{};
    char resourcePrefix[6] = {};

    PwCryptState crypt;
    PwEditState edit;
    PdiState pdi;

    std::vector<PwOutlineItem> outlines;  // entry 0 is the root once an item exists

    // Module state.
    PwContentState content;  // graphics, text and colour state
    PwFontTable fonts;
    StampPage stampPage;  // stamp page geometry
    PwImageTable* images = nullptr;
    PwAnnotState* annotations = nullptr;

    std::vector<const PwModule*> modules;
};

// --- Life cycle -------------------------------------------------------------------------

// Makes a context. Absent hooks are the defaults (the reallocate and free hooks are the
// caller's only when an allocate hook is given). Returns an owned context, or null when the
// record cannot be allocated (the error handler is then called with class 1).
PwDocument* pw_new_context(PwErrorHandler errorHandler, PwAllocHook alloc, PwReallocHook realloc,
                           PwFreeHook free, void* opaque);
PwDocument* pw_create_context();
PwDocument* pw_create_default();

// Starts a document writing to name ("-" standard output; empty or null keeps everything in
// the output buffer). Returns 1, or -1 for an invalid context or a file that cannot be made.
int pw_open_file(PwDocument* doc, const char* name);
// Makes file (owned by the context from now on) the output under name, with the default
// callbacks over it.
void pw_use_output_file(PwDocument* doc, FILE* file, const char* name);
// pw_create_default + compatibility + pw_open_file; null (and no context left) on failure.
PwDocument* pw_new_document(const char* name, int compatibility);

// Finishes the document by its mode, writes and closes the output. Returns true when the
// whole file reached its destination (no write, seek, flush or close failed).
bool pw_close_document(PwDocument* doc);
// pw_close_document then pw_delete_context; returns what pw_close_document returned.
bool pw_close_and_cleanup(PwDocument* doc);
// Frees the context (and any document still open in it).
void pw_delete_context(PwDocument* doc);
void pw_delete_context_impl(PwDocument* doc);

void pw_init_modules(PwDocument* doc);
void pw_init_tables(PwDocument* doc);
void pw_free_document_data(PwDocument* doc);
// Closes an output file the context opened; returns false when flushing or closing failed.
bool pw_close_output(PwDocument* doc);
void pw_make_resource_prefix(PwDocument* doc);

// Default hooks.
void* pw_default_alloc(PwDocument* doc, size_t size, const char* what);
void* pw_default_calloc(PwDocument* doc, size_t size, const char* what);
void* pw_default_realloc(PwDocument* doc, void* block, size_t size, const char* what);
void pw_default_free(PwDocument* doc, void* block);

// Default output callbacks over doc->file.
size_t pw_file_write_cb(PwDocument* doc, const uint8_t* bytes, size_t count);
size_t pw_file_read_cb(PwDocument* doc, uint8_t* bytes, size_t count);
int pw_file_seek_cb(PwDocument* doc, int64_t offset, int origin);
int64_t pw_file_tell_cb(PwDocument* doc);
bool pw_file_close_cb(PwDocument* doc);

// In-place updates (edit and append mode): until the document's data is freed (which ends
// the watch before any file is closed), a SIGINT, SIGTERM or SIGHUP cuts the file open as fd
// back to edit.openedLength before the process ends, so no partial update stays behind.
void pw_watch_update(PwDocument* doc, int fd);
void pw_unwatch_update(PwDocument* doc);

// --- Validity, scope and diagnostics ----------------------------------------------------

// True for a live context (non-null and carrying the magic).
bool pw_is_valid(const PwDocument* doc);
int pw_scope_top(const PwDocument* doc);
void pw_set_scope(PwDocument* doc, int scope);  // replaces the top entry
int pw_scope_push(PwDocument* doc, int scope);  // 1, or 0 when the stack is full
int pw_scope_pop(PwDocument* doc);              // 1, or 0 when only one entry is left

// Reports a diagnostic: counts it, remembers its class and calls the error handler with the
// class and message. The writer goes on with the values it has.
void pw_report_error_text(PwDocument* doc, int errorClass, const char* message);
// The same with the message formatted from format and the arguments by the writer's formatter
// ("%s", "%d", "%f" ..., see output_stream.h). Reports that the formatting itself would make
// (a missing argument, say) are dropped.
void pw_report_error_list(PwDocument* doc, int errorClass, const char* format,
                          std::initializer_list<PwFormatArg> args);
template <class... Args>
inline void pw_report_error(PwDocument* doc, int errorClass, const char* format = "",
                            const Args&... args) {
    pw_report_error_list(doc, errorClass, format, {PwFormatArg(args)...});
}
// A call made in the wrong scope (reported as class 3).
void pw_report_scope_error(PwDocument* doc, const char* message = "");

// Sets or clears an Info value (key "Title", "Author", "Subject", "Keywords", "Creator",
// "Producer", "CreationDate", "ModDate", "Trapped"; any other key goes to the further
// keys). A null value clears the slot. counted marks a binary UTF-16BE value.
void pw_set_info(PwDocument* doc, const char* key, const char* value);
void pw_set_info_bytes(PwDocument* doc, const char* key, const uint8_t* bytes, size_t length,
                       bool counted);
// The slot of a standard key, or null.
PwInfoValue* pw_info_slot(PwDocument* doc, const char* key);
