// The tool's document object: either an output file that a writer context creates (pages of
// other documents are imported into it, or blank pages drawn on it), or an input that the
// reader opened with an edit-mode writer context over it (its pages are read, copied elsewhere,
// or drawn on and saved as an incremental update). The object itself also serves as a page
// reference (its StampLayer part: source = the object, page index = the page).
//
// The engine configuration lives while at least one ToolDocument does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tool/StampLayer.h"

class PdfDocument;
struct ImageElement;
struct PwDocument;
struct ShapeElement;
struct StampText;
struct TextFlowElement;

class ToolDocument : public StampLayer {
public:
    enum State : int { Closed = 0, Output = 1, Input = 2 };
    enum OpenResult : int {
        OpenRefused = 0,
        Opened = 1,
        OpenFailed = -1,
        WrongPassword = -2,
        UnsupportedEncryption = -3,
    };

    ToolDocument();
    ~ToolDocument();
    ToolDocument(const ToolDocument&) = delete;
    ToolDocument& operator=(const ToolDocument&) = delete;

    // Starts a new output file at path with the given compatibility (14 = "%PDF-1.4"). 1, or 0
    // for an empty path, an object already open or a file that cannot be created.
    int create(const std::string& path, int compatibility);
    // Opens an input: 1 opened, 0 refused (empty path or already open), -1 failed, -2 wrong or
    // missing password, -3 encrypted in a way the reader does not support (revision 6, a
    // handler other than the standard one). Passwords may be null. writable opens the file
    // read-write (for drawing on it); inputs that are only read are opened read-only. Opening
    // for writing, like create, makes SIGXFSZ ignored: a write past the file-size limit fails
    // and is undone.
    int open(const std::string& path, const char* ownerPassword, const char* userPassword,
             int* progress = nullptr, int mode = 0, bool writable = false);
    // Finishes an output file (or appends an input's update when it was drawn on) and closes
    // it. Returns 1, or 0 when the file could not be completely written. State 0 afterwards.
    int close();

    // The page count: the input's pages, or the pages an output holds so far.
    int pageCount() const;
    // The numbers of the input's objects in use that could not be read so far (ascending);
    // empty for an output.
    std::vector<int32_t> unreadableObjects() const;
    // This object as a reference to page i of its input (page setup: the crop box size turned
    // by the page's rotation), or null without an input or for i outside 1..pageCount.
    ToolDocument* getPage(int i);
    // Output: imports the page that layer refers to, or draws a blank page of the layer's size
    // with its elements. Input, mode 1: draws the layer's elements on page b, or on every page
    // the page mask (option 312) selects. Input, any other mode: inserts a blank page with the
    // elements at position b. An input whose cross-reference section is a stream cannot take
    // an update: it is rewritten through a temporary file (rewriteThroughTempFile) once, and
    // later calls go to that copy. An input encrypted with AES-256, whose cipher the writer
    // cannot produce, is refused (0) and left as it was; so is a classic-table input whose
    // streams or strings a crypt filter of /Identity leaves unencrypted. 1 on success, 0 (or a
    // negative code) on failure, 0 for a null layer.
    int addPage(StampLayer* layer, int mode, int b);
    // Rewrites the opened input as a new file in its folder (its pages, catalog, Info and
    // encryption), opens that and either draws the layer on every masked page (b = -888) or
    // inserts a blank page with the layer's elements at b. The opened copy is kept as the
    // child: every later addPage goes to it, and it is saved and replaces the input when
    // this object closes (the input is untouched until then; a failure to save it leaves the
    // input as it was and no temporary file). 1, or 0 / an open failure code.
    int rewriteThroughTempFile(StampLayer* layer, int b);
    // Copies the page that ref refers to (with everything it reaches) into this output.
    int importPage(StampLayer* ref);
    // Draws the layer's elements on the current page. 1, or 0 without a layer.
    int drawElements(StampLayer* layer);
    // Draws one Text element on the current page (defined with the text stamp).
    int drawTextElement(const StampText& element);
    // Draw one Shape / Image / TextFlow element on the current page (defined with the elements).
    int drawShapeElement(const ShapeElement& element);
    int drawImageElement(const ImageElement& element);
    int drawTextFlowElement(const TextFlowElement& element, StampLayer* layer);
    // Copies the catalog (without its page tree) and the Info strings of source's input into
    // this output (after the pages were imported). 1, or 0 without a source or writer.
    int copyDocumentInfo(ToolDocument* source);
    // Options of the writer: 301..307 import flags, 311 fixed import source (text), 312 page
    // mask of an opened input (value bytes of text, one per page, non-zero selects the page;
    // pages beyond the mask are not selected, bytes beyond the page count are dropped), 313
    // encryption (value, flags, owner and user password). 1, or 0 for an unknown code or
    // without a writer.
    int setOption(int code, int value, int flags = 0, const char* text = nullptr,
                  const char* text2 = nullptr);
    // Option 177: copies source's encryption into this output's writer.
    int copyEncryptionFrom(ToolDocument* source, int flags);
    // 0 not encrypted, 1 RC4 /V 1, 2 RC4 of a higher version, 3 AES-128, 4 AES-256.
    int encryptionKind() const;

    State state() const { return state_; }
    PwDocument* writer() const { return writer_; }
    PdfDocument* document() const { return document_; }
    int pageRotation() const { return pageRotation_; }
    int pageWidth() const { return pageWidth_; }
    int pageHeight() const { return pageHeight_; }

    // The path the \f and \F stamp macros name (empty: the writer's file name).
    std::string macroFilePath;
    double xScale = 1.0;
    double yScale = 1.0;

    // The number of ToolDocument objects alive.
    static int liveCount();

    // The page mask given with option 312 (empty: none).
    const std::string& pageMask() const { return pageMask_; }

private:
    void reset();
    bool inputXrefIsStream() const;
    bool pageMasked(int page) const;
    // Draws the layer on page b of the opened input (mode 1 without a mask).
    int drawOnPage(StampLayer* layer, int b);
    // Inserts a blank page of the layer's size with its elements at position b.
    int insertBlankPage(StampLayer* layer, int b);
    int drawOnMaskedPages(StampLayer* layer);
    // Writes a copy of the opened input (pages, catalog, Info, encryption) to path; 0 when
    // its encryption cannot be copied (AES-256) or a write failed.
    int copyInto(const std::string& path);
    void setProgress(int value) const {
        if (progress_) *progress_ = value;
    }

    State state_ = Closed;
    int openMode_ = 0;
    int* progress_ = nullptr;
    std::unique_ptr<ToolDocument> child_;
    PwDocument* writer_ = nullptr;      // owned
    PdfDocument* document_ = nullptr;   // owned when Input; borrowed during an import
    int pageRotation_ = 0;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    std::string ownerPassword_, userPassword_;
    std::string pageMask_;
};
