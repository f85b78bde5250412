/*
 * Opens a PDF file and loads it in stages: header, cross-reference table, encryption, catalog,
 * page flags, outline and optional content. load retries with a rebuilt table when the first gives
 * a damaged file or no catalog, and it may switch to a rebuilt table again when the page tree
 * looks inconsistent. Failures record a DocOpenError, which success clears. The accessors check
 * for a missing table or catalog, so a failed open is tolerated.
 */
#include "reader/PdfDocument.h"

#include <charconv>
#include <cstring>

#include "reader/Catalog.h"
#include "reader/Diagnostics.h"
#include "reader/FileBackedStream.h"
#include "reader/OptionalContent.h"
#include "reader/Outline.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfPage.h"
#include "reader/SecurityHandler.h"
#include "reader/XrefTable.h"

namespace {
constexpr int kHeaderBytes = 1024;
}  // namespace

PdfDocument::PdfDocument(const ByteString& fileName, const char* ownerPassword,
                         const char* userPassword, PasswordPrompt* prompt, int mode, int* progress,
                         bool forEditing)
    : mode_(mode), progress_(progress), fileName_(fileName), prompt_(prompt) {
    // Progress climbs through the load: 3 here, 5 after the table, 7 after the catalog, then steps
    // while pages are flagged.
    setProgress(3);
    // Offsets are 32-bit: a file of 2 GiB or more is refused rather than read with wrapped
    // offsets.
    if (!file_.open(fileName_.data(), forEditing) || file_.size() >= kMaxFileSize) {
        file_.close();
        reportError(ErrorCategory::IoError, -1, "Couldn't open file '{0:t}'", &fileName_);
        error_ = DocOpenError::OpenFile;
        return;
    }
    PdfObject none;
    none.makeNull();
    stream_ = new FileBackedStream(&file_, 0, false, 0, none);
    ok_ = load(ownerPassword, userPassword);
}

PdfDocument::~PdfDocument() {
    // The objects are freed in the reverse of the order load made them: optional content first,
    // the table last.
    optionalContent_.reset();
    outline_.reset();
    catalog_.reset();
    xref_.reset();
    delete stream_;  // before the file closes
    stream_ = nullptr;
}

void PdfDocument::setProgress(int value) {
    if (progress_) *progress_ = value;
}

bool PdfDocument::load(const char* ownerPassword, const char* userPassword) {
    stream_->restart();
    readHeader();
    // Any other error, such as Encrypted or UnsupportedEncryption, fails at once without a
    // rebuild.
    if (!loadStructure(ownerPassword, userPassword, false)) {
        if (error_ != DocOpenError::Catalog && error_ != DocOpenError::Damaged) return false;
        if (!loadStructure(ownerPassword, userPassword, true)) return false;
    }
    if (mode_ != 1) {
        if (!markPageObjects()) return false;
        if (tableLooksDamaged()) reloadRebuilt(ownerPassword, userPassword);
    }
    // Clears the error left by a failed first attempt or a rejected rebuild.
    error_ = DocOpenError::None;
    outline_ = std::make_unique<Outline>(catalog_->outlines(), xref_.get());
    optionalContent_ = std::make_unique<OptionalContent>(this);
    return true;
}

// A table read from the file whose entries led a page-tree fetch to another object, or to
// something that is not a page-tree node, is likely wrong where the repair scan is right.
bool PdfDocument::tableLooksDamaged() const {
    return !xref_->isRebuilt() &&
           (xref_->headerMismatchCount() > 0 || catalog_->brokenNodeCount() > 0);
}

// Loads the structure once more from the repair scan; keeps the first load when that fails or
// reads no more of the page tree.
void PdfDocument::reloadRebuilt(const char* ownerPassword, const char* userPassword) {
    // The first load's table, catalog and flags are set aside whole so they can be put back.
    std::unique_ptr<XrefTable> oldXref = std::move(xref_);
    std::unique_ptr<Catalog> oldCatalog = std::move(catalog_);
    std::vector<int32_t> oldFlags = std::move(pageFlags_);
    if (loadStructure(ownerPassword, userPassword, true) && markPageObjects() &&
        catalog_->brokenNodeCount() <= oldCatalog->brokenNodeCount()) {
        oldCatalog.reset();
        return;
    }
    // Whatever the rejected attempt built is freed first, catalog before table, before the first
    // load comes back.
    catalog_.reset();
    xref_.reset();
    xref_ = std::move(oldXref);
    catalog_ = std::move(oldCatalog);
    pageFlags_ = std::move(oldFlags);
}

void PdfDocument::readHeader() {
    version_ = 0;
    char buf[kHeaderBytes];
    stream_->restart();
    int32_t n = stream_->readBlock(reinterpret_cast<uint8_t*>(buf), kHeaderBytes);
    // Bytes past the end of a short file are filled with 0xFF, so the marker search never matches
    // leftover stack data.
    std::memset(buf + std::max(n, 0), 0xFF, static_cast<size_t>(kHeaderBytes - std::max(n, 0)));
    int i = 0;
    while (i <= kHeaderBytes - 6 && std::memcmp(buf + i, "%PDF-", 5) != 0) ++i;
    if (i > kHeaderBytes - 6) {
        reportError(ErrorCategory::SyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    // Later offsets count from the marker: with 12 bytes of junk before %PDF-, i is 12.
    stream_->shiftStart(i);
    const char* text = buf + i + 5;
    const char* end = text;
    while (end < buf + kHeaderBytes && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r')
        ++end;
    std::string version(text, end);
    if (version.empty()) {
        reportError(ErrorCategory::SyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
        return;
    }
    double v = 0;
    // A version that does not start with a digit leaves v at 0, and the check below still reports
    // it through the first-character test.
    std::from_chars(version.data(), version.data() + version.size(), v);
    version_ = v;
    // The small margin above 1.7 lets a parsed "1.7" that lands slightly high pass; "2.0" is
    // reported, and loading continues.
    if (version[0] < '0' || version[0] > '9' || v > 1.7001)
        reportError(ErrorCategory::SyntaxWarning, -1,
                    "PDF version {0:s} -- quire supports version {1:s} (continuing anyway)",
                    version.c_str(), "1.7");
}

bool PdfDocument::loadStructure(const char* ownerPassword, const char* userPassword,
                                bool rebuild) {
    // Each failure below frees what this attempt built before returning false.
    xref_ = std::make_unique<XrefTable>(stream_, rebuild);
    if (!xref_->isOk()) {
        reportError(ErrorCategory::SyntaxError, -1, "Couldn't read xref table");
        error_ = static_cast<DocOpenError>(xref_->errorCode());
        xref_.reset();
        return false;
    }
    setProgress(5);
    DocOpenError encryption = applyEncryption(ownerPassword, userPassword);
    if (encryption != DocOpenError::None) {
        error_ = encryption;
        xref_.reset();
        return false;
    }
    catalog_ = std::make_unique<Catalog>(this, mode_);
    setProgress(7);
    if (!catalog_->isOk()) {
        reportError(ErrorCategory::SyntaxError, -1, "Couldn't read page catalog");
        error_ = DocOpenError::Catalog;
        catalog_.reset();
        xref_.reset();
        return false;
    }
    return true;
}

DocOpenError PdfDocument::applyEncryption(const char* ownerPassword, const char* userPassword) {
    PdfDict* trailer = xref_->trailerDict();
    ScopedObject encrypt;
    if (trailer) trailer->find("Encrypt", encrypt.get());
    if (!encrypt->isDict()) {
        // An /Encrypt entry that cannot be read must not let the ciphertext pass as plain data.
        const PdfObject* named = trailer ? trailer->peek("Encrypt") : nullptr;
        // encryptNamed_ persists across loads. If the first table named an Encrypt entry that does
        // not resolve to a dictionary, a rebuilt table with no Encrypt entry still returns
        // Damaged, and load then fails.
        bool absent = !named || named->isNull();
        if (!absent) encryptNamed_ = true;
        return absent && !encryptNamed_ ? DocOpenError::None : DocOpenError::Damaged;
    }
    encryptNamed_ = true;
    std::unique_ptr<SecurityHandler> handler = SecurityHandler::forEncryptDict(this, *encrypt);
    // A kind of encryption we cannot read is no matter of passwords: say so.
    if (!handler || !handler->isSupported()) return DocOpenError::UnsupportedEncryption;
    // When isPlain holds, no passwords are checked and no key is installed.
    if (handler->isPlain()) return DocOpenError::None;
    if (!handler->checkPasswords(ownerPassword, userPassword)) return DocOpenError::Encrypted;
    xref_->installFileKey(handler->permissions(), handler->ownerPasswordOk(), handler->fileKey(),
                          handler->fileKeyLength(), handler->encryptVersion(),
                          handler->cipherKind(), handler->ownerHash(), handler->userHash(),
                          handler->fileIdentifier(), handler->encryptMetadata(),
                          handler->encryptsStreams(), handler->encryptsStrings());
    return DocOpenError::None;
}

// Loads every page and flags the object numbers of pages.
bool PdfDocument::markPageObjects() {
    // The count is kept in 64 bits so a last object number of INT32_MAX does not wrap; the flags
    // get one slot beyond n so that index n stays in range.
    int64_t n = int64_t{xref_->lastObjectNumber()} + 1;
    if (n <= 0) return false;
    pageFlags_.assign(static_cast<size_t>(n) + 1, 0);
    int32_t pages = catalog_->numPages();
    int32_t step = pages / 8;
    int mark = progress_ ? *progress_ : 0;
    for (int32_t i = 1; i <= pages; ++i) {
        const ObjectRef* ref = catalog_->pageRefAt(i);
        if (ref && ref->num >= 0 && ref->num <= n) pageFlags_[static_cast<size_t>(ref->num)] = 1;
        // Progress rises once every step pages: 80 pages gives step 10 and 8 increments, and with
        // fewer than 16 pages every page counts.
        if (step <= 1 || i % step == 0) setProgress(++mark);
    }
    return true;
}

int PdfDocument::isPageObject(int32_t num) const {
    // Any number outside the flags gives 0, and every number does before markPageObjects has run.
    if (num < 0 || static_cast<size_t>(num) >= pageFlags_.size()) return 0;
    return pageFlags_[static_cast<size_t>(num)];
}

int32_t PdfDocument::numPages() const { return catalog_ ? catalog_->numPages() : 0; }

PdfPage* PdfDocument::page(int32_t n) const { return catalog_ ? catalog_->pageAt(n) : nullptr; }

PdfObject* PdfDocument::info(PdfObject* out) const {
    PdfDict* trailer = xref_ ? xref_->trailerDict() : nullptr;
    if (!trailer) return out->makeNull();
    return trailer->find("Info", out);
}

bool PdfDocument::fileIds(std::string& id0, std::string& id1) const {
    id0.clear();
    id1.clear();
    PdfDict* trailer = xref_ ? xref_->trailerDict() : nullptr;
    ScopedObject ids;
    if (!trailer || !trailer->find("ID", ids.get())->isArray()) return false;
    ScopedObject a, b;
    if (ids->getArray()->get(0, a.get())->isString()) id0 = std::string(a->getString()->view());
    if (ids->getArray()->get(1, b.get())->isString()) id1 = std::string(b->getString()->view());
    // Returns true once ID is an array, even when an element is not a string and its id stays
    // empty.
    return true;
}
