// One opened input PDF file: its file and stream, cross-reference table, decryption set-up,
// catalog with the whole page tree, outline and optional content.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/ByteString.h"
#include "reader/DocumentFile.h"

class Catalog;
class OptionalContent;
class Outline;
class PdfDict;
class PdfObject;
class PdfPage;
class StoredStream;
class XrefTable;

enum class DocOpenError : int {
    None = 0,
    OpenFile = 1,               // the file could not be opened (or is 2 GiB or larger)
    Catalog = 2,                // the catalog could not be read
    Damaged = 3,                // no usable cross-reference data
    Encrypted = 4,              // encrypted and no password accepted
    UnsupportedEncryption = 5,  // a security handler, revision or cipher the reader lacks
};

// Asks the user for a password; this system never gives one.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // One password text, or false when the user gives none.
    virtual bool askPassword(std::string& password) = 0;
};

class PdfDocument {
public:
    // Files of this size or larger are refused (offsets are 32-bit).
    static constexpr int64_t kMaxFileSize = int64_t{1} << 31;

    // Opens fileName (UTF-8 bytes). Passwords are UTF-8 text or null. Mode 1 loads the catalog
    // only (no page flags, no embedded files); the tool passes 0. The file is opened read-write
    // only when forEditing is set (the caller will append to it), else read-only.
    PdfDocument(const ByteString& fileName, const char* ownerPassword, const char* userPassword,
                PasswordPrompt* prompt = nullptr, int mode = 0, int* progress = nullptr,
                bool forEditing = false);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    bool isOk() const { return ok_; }
    DocOpenError errorCode() const { return error_; }

    // 1 when object num is a page of this document; 0 outside 0..last + 1.
    int isPageObject(int32_t num) const;

    const ByteString& fileName() const { return fileName_; }
    DocumentFile* file() { return &file_; }
    StoredStream* stream() const { return stream_; }
    double version() const { return version_; }
    XrefTable* xref() const { return xref_.get(); }
    Catalog* catalog() const { return catalog_.get(); }
    Outline* outline() const { return outline_.get(); }
    OptionalContent* optionalContent() const { return optionalContent_.get(); }
    PasswordPrompt* passwordPrompt() const { return prompt_; }
    int mode() const { return mode_; }

    // Shortcuts for the page import and edit layers.
    int32_t numPages() const;
    PdfPage* page(int32_t n) const;
    // The trailer's /Info dictionary (resolved, owned by the caller) or Null.
    PdfObject* info(PdfObject* out) const;
    // The two strings of the trailer's /ID (empty when absent).
    bool fileIds(std::string& id0, std::string& id1) const;

    // The replacement path that the tool's document layer sets and reads.
    std::string replacementPath;

private:
    bool load(const char* ownerPassword, const char* userPassword);
    void readHeader();
    bool loadStructure(const char* ownerPassword, const char* userPassword, bool rebuild);
    DocOpenError applyEncryption(const char* ownerPassword, const char* userPassword);
    bool markPageObjects();
    bool tableLooksDamaged() const;
    void reloadRebuilt(const char* ownerPassword, const char* userPassword);
    void setProgress(int value);

    std::vector<int32_t> pageFlags_;
    bool encryptNamed_ = false;  // a trailer read so far named /Encrypt
    int mode_;
    int* progress_;
    ByteString fileName_;
    DocumentFile file_;
    StoredStream* stream_ = nullptr;  // owned (a stream, deleted through its reference count)
    PasswordPrompt* prompt_;
    double version_ = 0;
    std::unique_ptr<XrefTable> xref_;
    std::unique_ptr<Catalog> catalog_;
    std::unique_ptr<Outline> outline_;
    std::unique_ptr<OptionalContent> optionalContent_;
    bool ok_ = false;
    DocOpenError error_ = DocOpenError::None;
};
