/*
 * Wraps one PDF job in one of three states: Closed; Output, a new writer made by create; or Input,
 * an opened document with a writer over it. addPage either adds pages to an output (drawing a
 * layer's elements or importing a source page) or draws on, or inserts into, an opened input's
 * pages. When the input's newest cross-reference section is a stream, inserting and masked
 * stamping go through a copy instead. rewriteThroughTempFile writes the whole input through a
 * second Output object into a temporary file beside it, reopens that file as a writable child and
 * draws there. close then renames the child's file over the input. The passwords are kept so the
 * copy can be reopened, and they are wiped on reset.
 */
#include "tool/ToolDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Platform.h"
#include "platform/TempFileCleanup.h"
#include "reader/ByteString.h"
#include "reader/Catalog.h"
#include "reader/EngineConfig.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfPage.h"
#include "reader/XrefTable.h"
#include "tool/StampText.h"
#include "writer/PwDocument.h"
#include "writer/edit_open.h"
#include "writer/edit_page.h"
#include "writer/encryption.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"

namespace {

// Counts objects constructed but not yet destroyed; liveCount reports it.
int g_live = 0;

// The output compatibility for an input of this version: 10..18, or 20 for PDF 2.0 and later.
int compatibility_of(double version) {
    // NaN, zero and negative versions all map to 10.
    if (!(version > 0)) return 10;
    if (version >= 1.95) return 20;
    // For example, 1.7 gives 17 and 1.9 is clamped to 18. The 1e-6 keeps a value like 1.39999…
    // from falling to 13.
    double tenths = std::floor(version * 10 + 1e-6);
    return static_cast<int>(std::clamp(tenths, 10.0, 18.0));
}

// Removes a replacement that will not take the input's place.
void discard_replacement(const std::string& temp) {
    platform::remove_file(temp);
    platform::unwatch_temp_file(temp);
}

// Rounds half up. NaN or anything beyond ±2e9 gives 0 rather than an out-of-range int.
int rounded_size(double length, double scale) {
    double v = std::floor(length * scale + 0.5);
    if (!(v > -2e9 && v < 2e9)) return 0;
    return static_cast<int>(v);
}

// Creates the replacement's temporary file in the input's folder, as the jobs' outputs are
// (removed when a signal stops the process).
bool create_replacement(const std::string& input, std::string& temp) {
    platform::PathParts parts = platform::split_path(input);
    std::string folder = parts.dir.empty() ? std::string("./") : parts.dir;
    // The cleanup is installed before the file exists, so a signal at any point after creation
    // removes it.
    platform::install_temp_file_cleanup();
    int fd = platform::create_temp_file(folder, ".quire-", temp);
    if (fd < 0) return false;
    platform::watch_temp_file(temp);
    bool ok = platform::set_new_file_mode(fd);
    // The file is closed even if setting its mode failed; ok carries both results.
    ok = platform::close_file(fd) && ok;
    if (!ok) discard_replacement(temp);
    return ok;
}

}  // namespace

int ToolDocument::liveCount() { return g_live; }

ToolDocument::ToolDocument()
{
    acquireEngineConfig();  // the first user creates the configuration
    // Paired with the decrement in the destructor.
    ++g_live;
}

ToolDocument::~ToolDocument() {
    // close runs while the engine configuration is still held.
    close();
    --g_live;
    releaseEngineConfig();
}

void ToolDocument::reset() {
    // The password bytes are overwritten in place before the strings are cleared.
    platform::secure_wipe(ownerPassword_.data(), ownerPassword_.size());
    platform::secure_wipe(userPassword_.data(), userPassword_.size());
    ownerPassword_.clear();
    userPassword_.clear();
    state_ = Closed;
    openMode_ = 0;
    progress_ = nullptr;
    // Only the child is destroyed here (its destructor closes it). writer_ and document_ are just
    // forgotten, so callers must have released them first, as close and open's failure paths do.
    child_.reset();
    pageMask_.clear();
    writer_ = nullptr;
    document_ = nullptr;
    pageRotation_ = pageWidth_ = pageHeight_ = 0;
    xScale = yScale = 1.0;
}

int ToolDocument::create(const std::string& path, int compatibility) {
    // Allowed only from Closed. Gives 0 for an empty path or when the writer cannot be made.
    if (path.empty() || state_ != Closed) return 0;
    platform::ignore_file_size_signal();  // a write past the size limit fails, as any other
    writer_ = pw_new_document(path.c_str(), compatibility);
    if (!writer_) return 0;
    pw_reset_stamp_defaults(writer_, 0);
    state_ = Output;
    return 1;
}

int ToolDocument::open(const std::string& path, const char* ownerPassword, const char* userPassword,
                       int* progress, int mode, bool writable) {
    // Recorded even when the open is refused.
    openMode_ = mode;
    if (path.empty() || state_ != Closed) return OpenRefused;
    // An update that passes the file-size limit fails and is truncated away.
    if (writable) platform::ignore_file_size_signal();
    // Kept in members so that rewriteThroughTempFile can reopen its copy with the same passwords.
    if (ownerPassword) ownerPassword_ = ownerPassword;
    if (userPassword) userPassword_ = userPassword;
    auto* doc = new PdfDocument(ByteString(path.data(), static_cast<int32_t>(path.size())),
                                ownerPassword ? ownerPassword_.c_str() : nullptr,
                                userPassword ? userPassword_.c_str() : nullptr, nullptr, mode,
                                progress, writable);
    if (!doc->isOk()) {
        DocOpenError error = doc->errorCode();
        delete doc;
        reset();
        // Encrypted means the given passwords did not open the file.
        if (error == DocOpenError::Encrypted) return WrongPassword;
        return error == DocOpenError::UnsupportedEncryption ? UnsupportedEncryption : OpenFailed;
    }
    PwDocument* writer = pw_new_over_reader(doc, progress);
    if (!writer) {
        delete doc;
        reset();
        return OpenFailed;
    }
    document_ = doc;
    writer_ = writer;
    pw_reset_stamp_defaults(writer_, 0);
    progress_ = progress;
    state_ = Input;
    return Opened;
}

int ToolDocument::close() {
    int ok = 1;
    if (state_ == Output) {
        ok = pw_close_and_cleanup(writer_) ? 1 : 0;
    } else if (state_ == Input) {
        // The child is closed before the rename, so its updates to the replacement are complete
        // when it takes the input's place.
        ok = pw_edit_close(writer_, document_) ? 1 : 0;
        if (child_ && !child_->close()) ok = 0;
        child_.reset();
        setProgress(99);
        // Both the replacement path and the input name live in document_, so they are taken out
        // before it is deleted.
        std::string replacement = std::move(document_->replacementPath);
        const ByteString& name = document_->fileName();
        std::string input(name.data(), static_cast<size_t>(name.length()));
        delete document_;
        // The rewritten copy takes the input's place only when it was completely written.
        if (!replacement.empty()) {
            // The rename targets the symlink's resolved path, so a link keeps pointing at the new
            // file. On success the file is no longer watched, so a later signal leaves it alone;
            // on failure the input stays as it was.
            if (ok && platform::rename_file(replacement, platform::resolve_symlinks(input))) {
                platform::unwatch_temp_file(replacement);
            } else {
                discard_replacement(replacement);
                ok = 0;
            }
        }
    }
    reset();
    return ok;
}

int ToolDocument::pageCount() const {
    if (state_ == Input)
        return document_ && document_->catalog() ? document_->catalog()->numPages() : 0;
    if (state_ == Output) return writer_->pageCount;
    return 0;
}

std::vector<int32_t> ToolDocument::unreadableObjects() const {
    if (state_ != Input || !document_ || !document_->xref()) return {};
    return document_->xref()->unreadableObjects();
}

// Returns this object itself, set up as a layer whose source is page i. For example, crop 0 0 612
// 792 with rotation 90 gives width 792 and height 612.
ToolDocument* ToolDocument::getPage(int i) {
    if (state_ != Input || i < 1 || i > pageCount()) return nullptr;
    PdfPage* page = document_->catalog()->pageAt(i);
    if (!page) return nullptr;
    pageRotation_ = page->rotate();
    const PdfRect& crop = page->cropBox();
    int w = rounded_size(crop.x2 - crop.x1, xScale);
    int h = rounded_size(crop.y2 - crop.y1, yScale);
    if (pageRotation_ == 90 || pageRotation_ == 270) std::swap(w, h);
    pageWidth_ = w;
    pageHeight_ = h;
    setPageSetup(0, w, h, 0, 64, 64, 64, 64, 4);
    setSource(this, i);
    return this;
}

// With mode 1, b is an existing page to draw on (or the mask selects pages). Any other mode
// inserts a new page at b.
int ToolDocument::addPage(StampLayer* layer, int mode, int b) {
    if (!layer) return 0;
    if (state_ == Output) {
        // A layer with a source imports that page; its own elements are not drawn.
        if (layer->source()) return importPage(layer);
        pw_begin_page(writer_, static_cast<float>(layer->width(-1)),
                      static_cast<float>(layer->height(-1)));
        drawElements(layer);
        pw_end_page(writer_);
        return 1;
    }
    if (state_ != Input) return 0;
    // Once the input was rewritten, everything goes to the copy already made (it replaces
    // the input when this object closes), with this object's page mask.
    if (child_) {
        // The mask is copied on each call, because setOption(312) changes this object's mask, not
        // the child's.
        child_->pageMask_ = pageMask_;
        return child_->addPage(layer, mode, b);
    }
    if (mode == 1) {
        if (pageMask_.empty()) return drawOnPage(layer, b);
        setProgress(21);
        // -888 is the value rewriteThroughTempFile takes to mean "draw on the masked pages"
        // instead of inserting a page.
        if (inputXrefIsStream()) return rewriteThroughTempFile(layer, -888);
        return drawOnMaskedPages(layer);
    }
    if (!inputXrefIsStream()) return insertBlankPage(layer, b);
    int result = rewriteThroughTempFile(layer, b);
    // Non-positive results pass through unchanged; any positive result becomes 1.
    return result <= 0 ? result : 1;
}

int ToolDocument::drawOnPage(StampLayer* layer, int b) {
    if (b < 1 || b > pageCount()) return 0;
    if (!pw_edit_begin_page(document_, writer_, b)) return 0;
    drawElements(layer);
    int ok = pw_edit_end_page(document_, writer_, b);
    // Marked as modified even when ending the page failed.
    writer_->edit.modified = 1;
    return ok ? 1 : 0;
}

int ToolDocument::drawOnMaskedPages(StampLayer* layer) {
    int count = pageCount();
    int ok = 1;
    for (int page = 1; page <= count; ++page) {
        if (pageMasked(page) && !drawOnPage(layer, page)) ok = 0;
        // Progress runs from 21 to 80; for example, page 5 of 10 gives 21 + 29 = 50. With 0 pages
        // the loop never runs, so there is no division by 0.
        setProgress(21 + static_cast<int>(int64_t{page} * 59 / count));
    }
    writer_->edit.modified = 1;
    return ok;
}

int ToolDocument::insertBlankPage(StampLayer* layer, int b) {
    pw_begin_page(writer_, static_cast<float>(layer->width(-1)),
                  static_cast<float>(layer->height(-1)), b);
    if (pw_scope_top(writer_) != PwScopePage) return 0;  // refused: nothing was written
    drawElements(layer);
    pw_end_page(writer_);
    writer_->edit.modified = 1;
    return pw_out_failed(writer_) ? 0 : 1;
}

bool ToolDocument::inputXrefIsStream() const {
    return state_ == Input && document_ && document_->xref() &&
           document_->xref()->newestSectionIsStream();
}

bool ToolDocument::pageMasked(int page) const {
    // Page numbers are 1-based; pages beyond the mask's length count as unmasked.
    return page >= 1 && static_cast<size_t>(page) <= pageMask_.size() &&
           pageMask_[static_cast<size_t>(page - 1)] != 0;
}

int ToolDocument::rewriteThroughTempFile(StampLayer* layer, int b) {
    if (state_ != Input || !layer || !document_) return 0;
    const ByteString& name = document_->fileName();
    // The temporary file is made in the resolved target's folder, so close's rename moves it
    // within that folder.
    std::string input = platform::resolve_symlinks(
        std::string(name.data(), static_cast<size_t>(name.length())));
    std::string temp;
    if (!create_replacement(input, temp)) return 0;
    int result = copyInto(temp);
    if (result != 1) {
        discard_replacement(temp);
        return 0;
    }
    auto copy = std::make_unique<ToolDocument>();
    // Reopened writable, in mode 0, with the passwords the input was opened with.
    result = copy->open(temp, ownerPassword_.empty() ? nullptr : ownerPassword_.c_str(),
                        userPassword_.empty() ? nullptr : userPassword_.c_str(), progress_, 0,
                        true);
    if (result != Opened) {
        discard_replacement(temp);
        // Open's own result is returned, so a password failure on the copy reaches the caller.
        return result;
    }
    setProgress(53);
    copy->pageMask_ = pageMask_;
    int drawn = b == -888 ? copy->drawOnMaskedPages(layer) : copy->insertBlankPage(layer, b);
    if (drawn != 1) {
        copy.reset();
        discard_replacement(temp);
        return 0;
    }
    // The child owns the copy from here on; replacementPath makes close rename it over the input.
    // Until then the input itself is untouched.
    child_ = std::move(copy);
    document_->replacementPath = temp;
    return 1;
}

int ToolDocument::copyInto(const std::string& temp) {
    // If an early return happens, this local object's destructor closes the partial file, and the
    // caller discards it.
    ToolDocument copy;
    if (!copy.create(temp, 14)) return 0;
    // A copy must never lose the input's encryption: a cipher the writer cannot reproduce
    // (AES-256) refuses the rewrite.
    if (!copy.copyEncryptionFrom(this, 1)) return 0;
    // Codes 301..307 switch on every catalog-copy option that setOption knows.
    for (int code = 301; code <= 307; ++code) copy.setOption(code, 1);
    int count = pageCount();
    for (int page = 1; page <= count; ++page) {
        // getPage makes this object the layer with a source, so the copy's addPage takes the
        // importPage path.
        if (!copy.addPage(getPage(page), -1, -1)) return 0;
    }
    // Info is copied after the pages so that only slots still empty are filled.
    copy.copyDocumentInfo(this);
    setProgress(51);
    int ok = copy.close();
    setProgress(52);
    return ok;
}

// For example, an input of version 1.7 raises a compatibility of 14 to 17; the value is never
// lowered.
int ToolDocument::importPage(StampLayer* ref) {
    if (state_ != Output || !ref || !ref->source()) return 0;
    ToolDocument* source = ref->source();
    if (source->state_ != Input || !source->document_) return 0;
    PdfDocument* input = source->document_;
    writer_->compatibility = std::max(writer_->compatibility, compatibility_of(input->version()));
    // A source pinned by option 311 is used instead of the input's own name.
    if (!writer_->pdi.sourcePinned) {
        const ByteString& name = input->fileName();
        writer_->pdi.currentSource = pdi_register_source(
            writer_, std::string(name.data(), static_cast<size_t>(name.length())), 0);
    }
    // Cleared right after, so this Output object never treats the input as its own.
    document_ = input;  // borrowed for the import only
    int ok = pdi_copy_page_objects(input, writer_, ref->pageIndex());
    document_ = nullptr;
    return ok;
}

// Elements are drawn in list order, each cast to the record type matching its kind. Nodes without
// data are skipped. Always returns 1.
int ToolDocument::drawElements(StampLayer* layer) {
    if (!layer) return 0;
    for (const ElementNode* node = layer->firstElement(); node; node = node->next) {
        if (!node->data)
            continue;
        switch (node->kind) {
        case ElementText:
            drawTextElement(*static_cast<const StampText*>(node->data));
            break;
        case ElementImage:
            drawImageElement(*static_cast<const ImageElement*>(node->data));
            break;
        case ElementShape:
            drawShapeElement(*static_cast<const ShapeElement*>(node->data));
            break;
        case ElementTextFlow:
            drawTextFlowElement(*static_cast<const TextFlowElement*>(node->data), layer);
            break;
        default:  // the list head and unknown kinds
            break;
        }
    }
    return 1;
}

// Catalog objects are copied first. A non-dictionary Info still returns 1. Keys already present in
// the writer keep their values.
int ToolDocument::copyDocumentInfo(ToolDocument* source) {
    if (!source || state_ != Output || source->state_ != Input || !source->document_) return 0;
    PdfDocument* input = source->document_;
    pdi_copy_catalog_objects(input, writer_);
    ScopedObject info;
    input->info(info.get());
    if (!info->isDict()) return 1;
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer",
                            "CreationDate", "ModDate", "Trapped"}) {
        PwInfoValue* slot = pw_info_slot(writer_, key);
        if (slot && !slot->present) pw_copy_info_string(writer_, info->getDict(), key, *slot);
    }
    return 1;
}

int ToolDocument::setOption(int code, int value, int flags, const char* text, const char* text2) {
    if (!writer_) return 0;
    PdiCopyOptions& o = writer_->pdi.options;
    // Any non-zero value switches an option on.
    int on = value != 0 ? 1 : 0;
    switch (code) {
        case 301:
            o.copyOutlines = on;
            return 1;
        case 302:
            o.copyThreads = on;
            return 1;
        case 303:
            o.copyAcroForm = on;
            return 1;
        case 304:
            o.copyMetadata = on;
            return 1;
        case 305:
            o.copyViewerPreferences = on;
            return 1;
        case 306:
            o.copyStructTreeRoot = on;
            return 1;
        case 307:
            o.copyAnnots = on;
            return 1;
        case 311:
            if (text && *text) {
                writer_->pdi.currentSource = pdi_register_source(writer_, text, 1);
                writer_->pdi.sourcePinned = 1;
            }
            return 1;
        case 312:
            if (!text) return 1;
            // The mask is the first value bytes of text, so text must hold at least that many; a
            // negative value gives an empty mask. Any non-zero byte selects its page. For inputs
            // the mask is cut to the page count.
            pageMask_.assign(text, static_cast<size_t>(std::max(value, 0)));
            if (state_ == Input && pageMask_.size() > static_cast<size_t>(pageCount()))
                pageMask_.resize(static_cast<size_t>(pageCount()));
            return 1;
        case 313: {
            if (value == 0 && flags == 0 && !text && !text2)
                return pw_set_encryption(writer_, 0, static_cast<uint32_t>(-4), 16, nullptr,
                                         nullptr)
                           ? 1
                           : 0;
            // Value 3 selects AES-128; any other value selects RC4. Values 1, 5 and 40 give a
            // 5-byte key; all others give 16 bytes.
            int cipher = value == 3 ? PwCryptAes128 : PwCryptRc4;
            int keyLength = (value == 1 || value == 5 || value == 40) ? 5 : 16;
            uint32_t permissions = 0;
            // bit(n) sets bit n - 1 counting from 0, so flags 3 give 4 + 2048 + 16 + 512 = 2580.
            auto bit = [&](int n) { permissions |= uint32_t{1} << (n - 1); };
            if (flags & 1) {
                bit(3);
                bit(12);
            }
            if (flags & 2) {
                bit(5);
                bit(10);
            }
            if (flags & 4) {
                bit(4);
                bit(6);
                bit(9);
                bit(11);
            }
            return pw_set_encryption(writer_, cipher, permissions, keyLength, text, text2) ? 1 : 0;
        }
        default:
            return 0;
    }
}

int ToolDocument::copyEncryptionFrom(ToolDocument* source, int flags) {
    if (!writer_ || !source || source->state_ != Input) return 0;
    int kind = source->encryptionKind();
    // With flags 0, encryption already set on the writer is left as it is.
    if (flags == 0 && writer_->crypt.mode != PwCryptNone) return 1;
    if (kind == 4) return 0;  // AES-256: the writer cannot reproduce it
    writer_->crypt.mode = kind == 0 ? PwCryptNone : (kind == 3 ? PwCryptAes128 : PwCryptRc4);
    if (kind == 0) return 1;
    XrefTable* xref = source->document_->xref();
    uint8_t key[32];
    int length = 0;
    // At most 16 key bytes are kept. The local buffer is wiped whether or not a key was copied.
    if (xref->copyFileKey(key, &length)) {
        writer_->crypt.keyLength = std::min(length, 16);
        std::memcpy(writer_->crypt.fileKey, key, static_cast<size_t>(writer_->crypt.keyLength));
    }
    platform::secure_wipe(key, sizeof key);
    const std::string& o = xref->ownerHash();
    const std::string& u = xref->userHash();
    // The hashes are copied up to 32 bytes and the identifier up to 16; shorter values fill only
    // their own length.
    std::memcpy(writer_->crypt.O, o.data(), std::min<size_t>(o.size(), 32));
    std::memcpy(writer_->crypt.U, u.data(), std::min<size_t>(u.size(), 32));
    writer_->crypt.permissions = xref->permissions();
    const std::string& id = xref->fileIdentifier();
    std::memcpy(writer_->crypt.fileId, id.data(), std::min<size_t>(id.size(), 16));
    writer_->crypt.fileIdMade = !id.empty();
    return 1;
}

int ToolDocument::encryptionKind() const {
    // 0 means not an input, or not encrypted. Otherwise 3 is AES-128, 4 is AES-256, and other
    // ciphers give 1 for encrypt version 1 or else 2; copyEncryptionFrom maps both 1 and 2 to RC4.
    if (state_ != Input || !document_ || !document_->xref()->isEncrypted()) return 0;
    XrefTable* xref = document_->xref();
    switch (xref->cipherKind()) {
        case CipherKind::Aes128:
            return 3;
        case CipherKind::Aes256:
            return 4;
        default:
            return xref->encryptVersion() == 1 ? 1 : 2;
    }
}
