// The content-stream interpreter: reads operands and operators of a page, form, pattern cell,
// soft-mask group or Type 3 glyph, checks the operands against a fixed table and runs the
// handlers, which change the graphics state and tell a GraphicsDevice.
//
// Work is bounded per top-level run: every operator, content byte read (kLexerBytesPerUnit to
// a unit; inline-image data included), string byte, image pixel (at most 1000 per image),
// tiling cell, glyph procedure, subdivision fill, parsed resource byte and sampled-function
// value built is charged to one budget that nested runs share and never reset. When it runs
// out the run reports once and stops everywhere, as a nonzero abort callback stops it; content
// reading itself ends where the bytes alone would spend what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/Diagnostics.h"
#include "reader/PdfObject.h"
#include "reader/graphics/Color.h"
#include "reader/graphics/GraphicsState.h"
#include "reader/graphics/GraphicsTypes.h"

class AxialShading;
class ByteString;
class ContentInterpreter;
class FunctionBasedShading;
class GraphicsDevice;
class GraphicsResourceCache;
class ObjectParser;
class PatchMeshShading;
class PdfDict;
class PdfDocument;
class RadialShading;
class ResourceSet;
class Shading;
class ShadingPattern;
class Stream;
class TilingPattern;
class TriangleMeshShading;
class XrefTable;
struct MeshPatch;
struct MeshVertex;

// Operand type codes of the operator table.
enum class ArgCheck : uint8_t {
    Bool = 0,
    Int = 1,
    Number = 2,
    String = 3,
    Name = 4,
    Array = 5,
    Properties = 6,  // Dict or Name
    ColorArg = 7,    // Int, Real or Name
    None = 8,
};

using OperatorHandler = void (ContentInterpreter::*)(PdfObject* args, int numArgs);

constexpr int kMaxOperands = 33;

struct OperatorEntry {
    const char* name;
    // n >= 0: exactly n operands; -n: at most n.
    int32_t operandCount;
    ArgCheck checks[kMaxOperands + 1];
};

constexpr int kContentOperatorCount = 73;
// Sorted by name in ascending unsigned byte order.
extern const OperatorEntry kContentOperators[kContentOperatorCount];
// The handler of row i of kContentOperators (filled at start-up).
extern OperatorHandler kContentOperatorHandlers[kContentOperatorCount];

// The row of that operator name, or null.
const OperatorEntry* findOperator(const char* name);

enum class ClipRule : int32_t { None = 0, NonZero = 1, EvenOdd = 2 };

enum class MarkedContentKind : int32_t { OptionalContent = 0, ActualText = 1, Other = 2 };

struct MarkedContentEntry {
    MarkedContentKind kind;
    // The visibility after the opening operator, and the one before it (restored by EMC).
    bool visible;
    bool outerVisible;
};

class ContentInterpreter {
  public:
    // Budget of work units for one top-level run (see the header comment).
    static constexpr int64_t kDefaultWorkBudget = 50'000'000;
    // Content bytes that the lexer reads per work unit (white space and comments included), so
    // that operands without operators are bounded too.
    static constexpr int64_t kLexerBytesPerUnit = 8;
    // Device flush interval, in work units.
    static constexpr int64_t kFlushInterval = 20000;
    // Live states made by q (across nested content); further q are refused.
    static constexpr int kMaxQDepth = 1000;
    static constexpr int kMaxFormDepth = 100;
    static constexpr int kMaxSoftMaskDepth = 20;
    static constexpr int kMaxType3Depth = 8;
    // Tiling cells one fill may draw; more draws nothing.
    static constexpr int64_t kMaxTilingCells = 100000;
    // Work charged for each nested run (form, tiling cell, soft-mask group, Type 3 glyph
    // procedure), for the parser, state copy and resource level it sets up.
    static constexpr int64_t kNestedRunWork = 100;

    // doc may be null (no optional content then). resources is the page's resolved resource
    // dictionary (or null); state is the initial state, whose CTM becomes the base matrix.
    // cache (may be null: the interpreter keeps its own) holds parsed resources of the
    // document and must outlive the interpreter.
    ContentInterpreter(PdfDocument* doc, XrefTable* xref, GraphicsDevice* device,
                       const PdfObject* resources, std::unique_ptr<GraphicsState> state,
                       GraphicsResourceCache* cache = nullptr);
    ContentInterpreter(const ContentInterpreter&) = delete;
    ContentInterpreter& operator=(const ContentInterpreter&) = delete;
    ~ContentInterpreter();

    // Runs a Stream or an Array of Streams; topLevel for a page's own contents (flushes at
    // the end), false for nested content. A stream whose filter chain holds an image filter
    // (CCITTFax, DCT, JBIG2, JPX) is not content: it is read as empty, reported once per
    // interpreter.
    void run(const PdfObject& contents, bool topLevel);

    // Work budget of each top-level run (nested runs share it). Work used only grows.
    void setWorkBudget(int64_t units) { workLimit = units; }
    int64_t workUsed() const { return opCounter; }
    // Adds units (saturating); false, after one report, once the budget is spent, which also
    // stops every running loop.
    bool chargeWork(int64_t units);
    // True once the budget is spent or the abort callback asked to stop.
    bool stopped() const { return stopRequested; }

    void setAbortCheck(int (*check)(void*), void* data) {
        abortCheck = check;
        abortCheckData = data;
    }
    void setPrintCommands(bool on) { printCommands = on; }

    GraphicsState* currentState() const { return state.get(); }
    GraphicsDevice* outputDevice() const { return device; }
    XrefTable* xrefTable() const { return xref; }
    ResourceSet* currentResources() const { return resources; }
    bool isContentVisible() const { return contentVisible; }
    int markedContentDepth() const { return static_cast<int>(markedContent.size()); }
    int liveQStates() const { return qDepth; }

    // Stream position of the content being read (64-bit), or -1.
    int64_t streamPos() const;

    // The operand kind test of a table row (dispatch has refused values out of range before:
    // a real past the range of a double, or an integer past 32 bits where an integer is wanted).
    static bool argMatches(const PdfObject& arg, ArgCheck check);

    // Fills kContentOperatorHandlers; runs at start-up, may be called again.
    static void installOperatorHandlers();

    // --- State and resource stacks (shared by every operator family) ---
    // byQ: the q operator (counted against kMaxQDepth by the caller).
    void pushGraphicsState(bool byQ = false);
    void popGraphicsState();
    // Sets the current state (and its chain) aside; the new current state is a full copy
    // without saved link. Returns the state to give restoreStateStack.
    std::unique_ptr<GraphicsState> saveStateStack();
    void restoreStateStack(std::unique_ptr<GraphicsState> saved);
    void enterResources(const PdfObject* resources);
    void leaveResources();

    // Re-entry guard of forms, soft-mask groups and tiling cells, keyed by the object they
    // come from: false when key is already being played (num < 1 is never refused).
    bool beginPlaying(ObjectRef key);
    void endPlaying(ObjectRef key);

  protected:
    // --- The loop ---
    // The streams of contents to read (out: a Stream or an Array, owned by the caller), image
    // data left out; false after a report when contents is not a Stream or an Array of them.
    bool contentStreams(const PdfObject& contents, PdfObject* out);
    // True (after the first report) when the stream's filter chain holds an image filter.
    bool isImageData(const PdfObject& stream);
    void executeLoop(bool topLevel);
    void dispatch(const PdfObject& command, PdfObject* args, int numArgs);
    // Charges the bytes the current lexer has read since the last charge (kLexerBytesPerUnit
    // to a unit; inline-image data included); false once the budget is spent.
    bool chargeBytesRead();
    // Charges one operator of given weight; polls the abort callback and flushes.
    bool afterOperator(int64_t weight, bool topLevel);
    void echoObject(const PdfObject& obj);

    // --- Graphics state and colour (q Q cm d i j J M w ri gs g G rg RG k K cs CS sc SC scn SCN)
    void opSave(PdfObject* args, int numArgs);
    void opRestore(PdfObject* args, int numArgs);
    void opConcat(PdfObject* args, int numArgs);
    void opSetDash(PdfObject* args, int numArgs);
    void opSetFlat(PdfObject* args, int numArgs);
    void opSetLineJoin(PdfObject* args, int numArgs);
    void opSetLineCap(PdfObject* args, int numArgs);
    void opSetMiterLimit(PdfObject* args, int numArgs);
    void opSetLineWidth(PdfObject* args, int numArgs);
    void opSetRenderingIntent(PdfObject* args, int numArgs);
    void opSetExtGState(PdfObject* args, int numArgs);
    void opSetFillGray(PdfObject* args, int numArgs);
    void opSetStrokeGray(PdfObject* args, int numArgs);
    void opSetFillRgb(PdfObject* args, int numArgs);
    void opSetStrokeRgb(PdfObject* args, int numArgs);
    void opSetFillCmyk(PdfObject* args, int numArgs);
    void opSetStrokeCmyk(PdfObject* args, int numArgs);
    void opSetFillColorSpace(PdfObject* args, int numArgs);
    void opSetStrokeColorSpace(PdfObject* args, int numArgs);
    void opSetFillColor(PdfObject* args, int numArgs);
    void opSetStrokeColor(PdfObject* args, int numArgs);
    void opSetFillColorN(PdfObject* args, int numArgs);
    void opSetStrokeColorN(PdfObject* args, int numArgs);
    void setGraphicsStateParams(const char* name);
    void applyExtGState(const PdfDict* dict);
    void setLineDashFrom(const PdfObject& array, double phase);
    void readTransfer(const PdfObject& raw);
    // A function from its object as stored (a reference is parsed once per document).
    FunctionPtr parseFunction(const PdfObject& raw);
    void readSoftMask(const PdfDict* mask, ObjectRef groupKey);
    void readSoftMaskGroup(const PdfObject& group, ObjectRef key, bool alpha,
                           ColorSpacePtr blendingSpace, bool isolated, bool knockout,
                           const FunctionPtr& transfer, const Color& backdrop);
    void setDeviceColor(bool stroke, ColorSpacePtr space, PdfObject* args, int numArgs);
    void setColorSpaceOp(bool stroke, const char* name);
    void setColorOp(bool stroke, PdfObject* args, int numArgs);
    void setColorNOp(bool stroke, PdfObject* args, int numArgs);

    // --- Paths, clipping, painting (m l c v y re h n S s f F f* B B* b b* W W*)
    void opMoveTo(PdfObject* args, int numArgs);
    void opLineTo(PdfObject* args, int numArgs);
    void opCurveTo(PdfObject* args, int numArgs);
    void opCurveTo1(PdfObject* args, int numArgs);
    void opCurveTo2(PdfObject* args, int numArgs);
    void opRectangle(PdfObject* args, int numArgs);
    void opClosePath(PdfObject* args, int numArgs);
    void opEndPath(PdfObject* args, int numArgs);
    void opStroke(PdfObject* args, int numArgs);
    void opCloseStroke(PdfObject* args, int numArgs);
    void opFill(PdfObject* args, int numArgs);
    void opEOFill(PdfObject* args, int numArgs);
    void opFillStroke(PdfObject* args, int numArgs);
    void opEOFillStroke(PdfObject* args, int numArgs);
    void opCloseFillStroke(PdfObject* args, int numArgs);
    void opCloseEOFillStroke(PdfObject* args, int numArgs);
    void opClip(PdfObject* args, int numArgs);
    void opEOClip(PdfObject* args, int numArgs);
    // Shared painting step: close first, fill (0 none, 1 nonzero, 2 even-odd), stroke.
    void paintPath(bool closeFirst, int fillRule, bool doStroke);
    void closeCurrentSubpath();
    void endPath();
    void fillWithPattern(bool evenOdd);
    void strokeWithPattern();
    void textWithPattern();
    void fillImageMaskWithPattern(const PdfObject* ref, Stream* stream, int width, int height,
                                  bool invert, bool inlineImage);
    void dispatchPatternFill(const PatternPtr& pattern, ObjectRef key, bool stroke, bool evenOdd,
                             bool text, const char* unknownMessage);

    // --- Text (BT ET Tc Tf TL Tr Ts Tw Tz Td TD Tm T* Tj ' " TJ)
    void opBeginText(PdfObject* args, int numArgs);
    void opEndText(PdfObject* args, int numArgs);
    void opSetCharSpacing(PdfObject* args, int numArgs);
    void opSetFont(PdfObject* args, int numArgs);
    void opSetTextLeading(PdfObject* args, int numArgs);
    void opSetTextRender(PdfObject* args, int numArgs);
    void opSetTextRise(PdfObject* args, int numArgs);
    void opSetWordSpacing(PdfObject* args, int numArgs);
    void opSetHorizScaling(PdfObject* args, int numArgs);
    void opTextMove(PdfObject* args, int numArgs);
    void opTextMoveSet(PdfObject* args, int numArgs);
    void opSetTextMatrix(PdfObject* args, int numArgs);
    void opTextNextLine(PdfObject* args, int numArgs);
    void opShowText(PdfObject* args, int numArgs);
    void opMoveShowText(PdfObject* args, int numArgs);
    void opMoveSetShowText(PdfObject* args, int numArgs);
    void opShowSpaceText(PdfObject* args, int numArgs);
    // Shows one string; stops before a glyph whose position or advance would not be finite
    // (setting resultOutOfRange).
    void showText(const ByteString* text);
    void countHiddenText(const ByteString* text);

    // --- XObjects, images, Type 3 metrics, compatibility, marked content
    //     (Do BI ID EI d0 d1 BX EX BMC BDC EMC MP DP)
    void opXObject(PdfObject* args, int numArgs);
    void opBeginImage(PdfObject* args, int numArgs);
    void opImageData(PdfObject* args, int numArgs);
    void opEndImage(PdfObject* args, int numArgs);
    void opSetCharWidth(PdfObject* args, int numArgs);
    void opSetCacheDevice(PdfObject* args, int numArgs);
    void opBeginIgnoreUndef(PdfObject* args, int numArgs);
    void opEndIgnoreUndef(PdfObject* args, int numArgs);
    void opBeginMarkedContent(PdfObject* args, int numArgs);
    void opEndMarkedContent(PdfObject* args, int numArgs);
    void opMarkPoint(PdfObject* args, int numArgs);
    void drawXObject(const char* name);
    void paintImage(const PdfObject* ref, Stream* stream, bool inlineImage);
    void drawFormXObject(const PdfObject& form, ObjectRef key);
    // Plays a form, tiling cell or soft-mask group; refuses a key already being played
    // (beginPlaying) and brackets the content with saveStateStack/restoreStateStack.
    void playForm(const PdfObject& stream, ObjectRef key, const PdfObject* resources,
                  const double* matrix6, const double* box4, bool transparencyGroup, bool softMask,
                  const ColorSpacePtr& blendingSpace, bool isolated, bool knockout, bool alpha,
                  const FunctionPtr& transfer, const Color* backdrop);
    // The inline image's stream (limited to its data), or null; dataLength receives the data
    // length found by the EI scan.
    Stream* readInlineImage(int64_t* dataLength);
    void openMarkedContent(PdfObject* args, int numArgs);
    void closeMarkedContent();
    void markPoint(PdfObject* args, int numArgs);

    // --- Pattern and shading fills (sh)
    void opShFill(PdfObject* args, int numArgs);
    void fillTilingPattern(const TilingPattern& pattern, ObjectRef key, bool stroke, bool evenOdd,
                           bool text);
    void fillShadingPattern(const ShadingPattern& pattern, bool stroke, bool evenOdd, bool text);
    void paintShading(const char* name);
    void fillShadingByType(const Shading& shading);
    void fillFunctionShading(const FunctionBasedShading& shading);
    void fillFunctionRect(const FunctionBasedShading& shading, double x0, double y0, double x1,
                          double y1, const Color* corners4, int depth);
    void fillAxialShading(const AxialShading& shading);
    void fillRadialShading(const RadialShading& shading);
    void fillTriangleMesh(const TriangleMeshShading& shading);
    void fillTriangle(const MeshVertex& v0, const MeshVertex& v1, const MeshVertex& v2,
                      int components, int depth);
    void fillPatchMesh(const PatchMeshShading& shading);
    void fillPatch(const MeshPatch& patch, int components, int depth);

    // A form or group BBox: an Array of 4 numbers (false otherwise).
    static bool readFormBox(const PdfDict* dict, double box[4]);
    // A form or group Matrix: an Array of 6 numbers; the identity otherwise.
    static void readFormMatrix(const PdfDict* dict, double matrix[6]);

    // Reports with the stream position.
    template <typename... Args>
    void syntaxError(const char* msg, Args... args) const;

    PdfDocument* document;
    XrefTable* xref;
    GraphicsDevice* device;
    bool printCommands = false;
    ResourceSet* resources = nullptr;
    // Work units charged so far in this interpreter's top-level runs (saturating, only grows).
    int64_t opCounter = 0;
    int64_t workLimit = kDefaultWorkBudget;
    // opCounter at the start of the current top-level run.
    int64_t runStart = 0;
    // Bytes of the current run's lexer already charged (a whole number of units).
    int64_t bytesCharged = 0;
    // opCounter at the last abort poll (the first poll follows the tenth operator).
    int64_t lastPoll = -1;
    int64_t nextFlush = kFlushInterval;
    bool stopRequested = false;
    bool budgetReported = false;
    bool imageContentReported = false;
    std::unique_ptr<GraphicsState> state;
    bool fontChanged = false;
    // Set by a handler that skipped (the rest of) its work because a position or matrix it
    // computed was not finite; dispatch reports it.
    bool resultOutOfRange = false;
    ClipRule pendingClip = ClipRule::None;
    int32_t ignoreUndefined = 0;
    double baseMatrix[6];
    int32_t formDepth = 0;
    int32_t type3Depth = 0;
    bool contentVisible = true;
    // The visibility the current form run (or the page) began with.
    bool runVisible = true;
    std::vector<MarkedContentEntry> markedContent;
    ObjectParser* parser = nullptr;
    int (*abortCheck)(void*) = nullptr;
    void* abortCheckData = nullptr;
    // Live states made by q, and q's refused over the cap in the current chain (their Q's
    // do nothing).
    int32_t qDepth = 0;
    int32_t refusedQ = 0;
    std::vector<int32_t> refusedQStack;
    std::vector<ObjectRef> playing;
    std::unique_ptr<GraphicsResourceCache> ownCache;
    GraphicsResourceCache* cache;
};

template <typename... Args>
void ContentInterpreter::syntaxError(const char* msg, Args... args) const {
    reportError(ErrorCategory::SyntaxError, streamPos(), msg, args...);
}
