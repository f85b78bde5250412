/*
 * Executes PDF content streams against a GraphicsDevice. A name-sorted table gives each operator
 * its operand count and per-operand checks. A parallel table of member-function handlers is filled
 * at static initialisation, or lazily on first dispatch. run sets up a lexer and parser over the
 * stream or array of streams. executeLoop gathers operands until an operator arrives, and dispatch
 * validates them and calls the handler. One work counter, shared by nested runs and by the
 * resource sets, is charged per operator and per bytes read. Passing workLimit, or an abort
 * callback answering true, sets stopRequested and ends every level.
 */
#include "reader/graphics/ContentInterpreter.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "reader/Lexer.h"
#include "reader/ObjectParser.h"
#include "reader/PdfArray.h"
#include "reader/PdfDocument.h"
#include "reader/Stream.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/GraphicsResourceCache.h"
#include "reader/graphics/ResourceSet.h"

namespace {

// One-letter aliases keep the operator table rows short.
constexpr ArgCheck I = ArgCheck::Int, N = ArgCheck::Number, S = ArgCheck::String,
                   M = ArgCheck::Name, A = ArgCheck::Array, P = ArgCheck::Properties,
                   C = ArgCheck::ColorArg, X = ArgCheck::None;

// A non-negative count means exactly that many operands. A negative count means at most its
// absolute value (see dispatch). Check slots past the list stay value-initialised.
constexpr OperatorEntry row(const char* name, int32_t count,
                            std::initializer_list<ArgCheck> checks) {
    OperatorEntry e{name, count, {}};
    int i = 0;
    for (ArgCheck c : checks) e.checks[i++] = c;
    return e;
}

// SCN and scn take up to kMaxOperands operands, each a number or a name, so the count is negative.
constexpr OperatorEntry colorNRow(const char* name) {
    OperatorEntry e{name, -kMaxOperands, {}};
    for (int i = 0; i < kMaxOperands; ++i) e.checks[i] = C;
    return e;
}

}  // namespace

// clang-format off
constexpr OperatorEntry kContentOperators[kContentOperatorCount] = {
    row("\"", 3, {N, N, S}),  row("'", 1, {S}),         row("B", 0, {X}),
    row("B*", 0, {X}),        row("BDC", 2, {M, P}),    row("BI", 0, {X}),
    row("BMC", 1, {M}),       row("BT", 0, {X}),        row("BX", 0, {X}),
    row("CS", 1, {M}),        row("DP", 2, {M, P}),     row("Do", 1, {M}),
    row("EI", 0, {X}),        row("EMC", 0, {X}),       row("ET", 0, {X}),
    row("EX", 0, {X}),        row("F", 0, {X}),         row("G", 1, {N}),
    row("ID", 0, {X}),        row("J", 1, {I}),         row("K", 4, {N, N, N, N}),
    row("M", 1, {N}),         row("MP", 1, {M}),        row("Q", 0, {X}),
    row("RG", 3, {N, N, N}),  row("S", 0, {X}),         row("SC", -4, {N, N, N, N}),
    colorNRow("SCN"),         row("T*", 0, {X}),        row("TD", 2, {N, N}),
    row("TJ", 1, {A}),        row("TL", 1, {N}),        row("Tc", 1, {N}),
    row("Td", 2, {N, N}),     row("Tf", 2, {M, N}),     row("Tj", 1, {S}),
    row("Tm", 6, {N, N, N, N, N, N}),                   row("Tr", 1, {I}),
    row("Ts", 1, {N}),        row("Tw", 1, {N}),        row("Tz", 1, {N}),
    row("W", 0, {X}),         row("W*", 0, {X}),        row("b", 0, {X}),
    row("b*", 0, {X}),        row("c", 6, {N, N, N, N, N, N}),
    row("cm", 6, {N, N, N, N, N, N}),                   row("cs", 1, {M}),
    row("d", 2, {A, N}),      row("d0", 2, {N, N}),     row("d1", 6, {N, N, N, N, N, N}),
    row("f", 0, {X}),         row("f*", 0, {X}),        row("g", 1, {N}),
    row("gs", 1, {M}),        row("h", 0, {X}),         row("i", 1, {N}),
    row("j", 1, {I}),         row("k", 4, {N, N, N, N}), row("l", 2, {N, N}),
    row("m", 2, {N, N}),      row("n", 0, {X}),         row("q", 0, {X}),
    row("re", 4, {N, N, N, N}), row("rg", 3, {N, N, N}), row("ri", 1, {M}),
    row("s", 0, {X}),         row("sc", -4, {N, N, N, N}), colorNRow("scn"),
    row("sh", 1, {M}),        row("v", 4, {N, N, N, N}), row("w", 1, {N}),
    row("y", 4, {N, N, N, N}),
};
// clang-format on

namespace {

// A byte-wise comparison of unsigned chars in strcmp order, usable at compile time. Example: "B"
// sorts before "BDC", and "Tz" before "b", because uppercase bytes are smaller.
constexpr int compareBytes(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// The comparison must be strictly ascending, so duplicate names also fail. findOperator's binary
// search depends on this.
constexpr bool operatorsSorted() {
    for (int i = 1; i < kContentOperatorCount; ++i)
        if (compareBytes(kContentOperators[i - 1].name, kContentOperators[i].name) >= 0)
            return false;
    return true;
}
static_assert(operatorsSorted(), "the operator table must be sorted by name");

// Fills the handler table while this file's statics initialise. The constructor names this
// variable.
const bool handlersInstalled = (ContentInterpreter::installOperatorHandlers(), true);

// A non-positive b leaves a unchanged. A positive sum caps at INT64_MAX instead of wrapping.
int64_t saturatingAdd(int64_t a, int64_t b) {
    if (b <= 0) return a;
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

}  // namespace

// Indexed like kContentOperators. An entry stays null until installOperatorHandlers runs.
OperatorHandler kContentOperatorHandlers[kContentOperatorCount] = {};

void ContentInterpreter::installOperatorHandlers() {
    using CI = ContentInterpreter;
    // clang-format off
    static const struct {
        const char* name;
        OperatorHandler handler;
    } kHandlers[] = {
        {"\"", &CI::opMoveSetShowText}, {"'", &CI::opMoveShowText},
        {"B", &CI::opFillStroke},       {"B*", &CI::opEOFillStroke},
        {"BDC", &CI::opBeginMarkedContent}, {"BI", &CI::opBeginImage},
        {"BMC", &CI::opBeginMarkedContent}, {"BT", &CI::opBeginText},
        {"BX", &CI::opBeginIgnoreUndef}, {"CS", &CI::opSetStrokeColorSpace},
        {"DP", &CI::opMarkPoint},       {"Do", &CI::opXObject},
        {"EI", &CI::opEndImage},        {"EMC", &CI::opEndMarkedContent},
        {"ET", &CI::opEndText},         {"EX", &CI::opEndIgnoreUndef},
        {"F", &CI::opFill},             {"G", &CI::opSetStrokeGray},
        {"ID", &CI::opImageData},       {"J", &CI::opSetLineCap},
        {"K", &CI::opSetStrokeCmyk},    {"M", &CI::opSetMiterLimit},
        {"MP", &CI::opMarkPoint},       {"Q", &CI::opRestore},
        {"RG", &CI::opSetStrokeRgb},    {"S", &CI::opStroke},
        {"SC", &CI::opSetStrokeColor},  {"SCN", &CI::opSetStrokeColorN},
        {"T*", &CI::opTextNextLine},    {"TD", &CI::opTextMoveSet},
        {"TJ", &CI::opShowSpaceText},   {"TL", &CI::opSetTextLeading},
        {"Tc", &CI::opSetCharSpacing},  {"Td", &CI::opTextMove},
        {"Tf", &CI::opSetFont},         {"Tj", &CI::opShowText},
        {"Tm", &CI::opSetTextMatrix},   {"Tr", &CI::opSetTextRender},
        {"Ts", &CI::opSetTextRise},     {"Tw", &CI::opSetWordSpacing},
        {"Tz", &CI::opSetHorizScaling}, {"W", &CI::opClip},
        {"W*", &CI::opEOClip},          {"b", &CI::opCloseFillStroke},
        {"b*", &CI::opCloseEOFillStroke}, {"c", &CI::opCurveTo},
        {"cm", &CI::opConcat},          {"cs", &CI::opSetFillColorSpace},
        {"d", &CI::opSetDash},          {"d0", &CI::opSetCharWidth},
        {"d1", &CI::opSetCacheDevice},  {"f", &CI::opFill},
        {"f*", &CI::opEOFill},          {"g", &CI::opSetFillGray},
        {"gs", &CI::opSetExtGState},    {"h", &CI::opClosePath},
        {"i", &CI::opSetFlat},          {"j", &CI::opSetLineJoin},
        {"k", &CI::opSetFillCmyk},      {"l", &CI::opLineTo},
        {"m", &CI::opMoveTo},           {"n", &CI::opEndPath},
        {"q", &CI::opSave},             {"re", &CI::opRectangle},
        {"rg", &CI::opSetFillRgb},      {"ri", &CI::opSetRenderingIntent},
        {"s", &CI::opCloseStroke},      {"sc", &CI::opSetFillColor},
        {"scn", &CI::opSetFillColorN},  {"sh", &CI::opShFill},
        {"v", &CI::opCurveTo1},         {"w", &CI::opSetLineWidth},
        {"y", &CI::opCurveTo2},
    };
    // clang-format on
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == kContentOperatorCount);
    // Each handler is placed by looking its name up, so the order of kHandlers does not matter.
    // The static_assert ties the two tables' sizes together.
    for (const auto& h : kHandlers) {
        const OperatorEntry* e = findOperator(h.name);
        if (e) kContentOperatorHandlers[e - kContentOperators] = h.handler;
    }
}

// Binary search over the open interval (lo, hi). On a match lo and hi collapse to mid, which ends
// the loop. Example: "Tj" returns its entry, and an unknown name such as "xyz" returns null.
const OperatorEntry* findOperator(const char* name) {
    int lo = -1, hi = kContentOperatorCount;
    int cmp = 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        cmp = compareBytes(kContentOperators[mid].name, name);
        if (cmp < 0)
            lo = mid;
        else if (cmp > 0)
            hi = mid;
        else
            lo = hi = mid;
    }
    return cmp == 0 ? &kContentOperators[lo] : nullptr;
}

namespace {

// A number that no operator can use: a real past the range of a double (the lexer gives such
// numbers as the largest double, of their sign), or an integer past 32 bits where an integer is
// wanted.
bool outOfRange(const PdfObject& arg, ArgCheck check) {
    // For Int, any value that needs 64 bits is out of range. For numbers, a NaN fails the
    // comparison with DBL_MAX and also counts as out of range.
    if (check == ArgCheck::Int) return arg.isInt64();
    return (check == ArgCheck::Number || check == ArgCheck::ColorArg) && arg.isReal() &&
           !(std::fabs(arg.getReal()) < DBL_MAX);
}

}  // namespace

// Properties takes a dictionary or a resource name. ColorArg takes a number or a name. None never
// matches, but zero-operand operators never reach the check.
bool ContentInterpreter::argMatches(const PdfObject& arg, ArgCheck check) {
    switch (check) {
        case ArgCheck::Bool:
            return arg.isBool();
        case ArgCheck::Int:
            return arg.isInt();
        case ArgCheck::Number:
            return arg.isNum();
        case ArgCheck::String:
            return arg.isString();
        case ArgCheck::Name:
            return arg.isName();
        case ArgCheck::Array:
            return arg.isArray();
        case ArgCheck::Properties:
            return arg.isDict() || arg.isName();
        case ArgCheck::ColorArg:
            return arg.isNum() || arg.isName();
        case ArgCheck::None:
            return false;
    }
    return false;
}

ContentInterpreter::ContentInterpreter(PdfDocument* doc, XrefTable* xrefTable, GraphicsDevice* out,
                                       const PdfObject* pageResources,
                                       std::unique_ptr<GraphicsState> initial,
                                       GraphicsResourceCache* resourceCache)
    : document(doc), xref(xrefTable), device(out), state(std::move(initial)), cache(resourceCache) {
    (void)handlersInstalled;
    // Uses the caller's cache when given, otherwise one owned by this interpreter.
    if (!cache) {
        ownCache = std::make_unique<GraphicsResourceCache>();
        cache = ownCache.get();
    }
    // The initial CTM is kept as baseMatrix before any operator changes state.
    for (int i = 0; i < 6; ++i) baseMatrix[i] = state->ctm[i];
    // The page-level resource set has no parent and charges its work to the same opCounter.
    resources = new ResourceSet(xref, pageResources, nullptr, cache, &opCounter);
}

ContentInterpreter::~ContentInterpreter() {
    // States first: they point at fonts of the resource levels.
    state.reset();
    while (resources) leaveResources();
}

int64_t ContentInterpreter::streamPos() const {
    // Gives -1 whenever there is no parser, lexer or stream.
    if (!parser || !parser->lexer()) return -1;
    Stream* s = parser->lexer()->stream();
    return s ? s->position() : -1;
}

// Counts from runStart, so the limit applies per top-level run. Example: with workLimit 1000 and
// runStart 5000, the call that takes opCounter to 6000 stops drawing. The diagnostic appears once
// per top-level run.
bool ContentInterpreter::chargeWork(int64_t units) {
    opCounter = saturatingAdd(opCounter, units);
    if (opCounter - runStart < workLimit) return true;
    if (!budgetReported) {
        budgetReported = true;
        syntaxError("Too much work in content stream; drawing stopped");
    }
    stopRequested = true;
    return false;
}

void ContentInterpreter::run(const PdfObject& contents, bool topLevel) {
    // Only a top-level run resets the budget and the stop flags. Nested runs continue the current
    // budget.
    if (topLevel) {
        runStart = opCounter;
        stopRequested = false;
        budgetReported = false;
    }
    // Once stopped, later nested runs return without reading anything.
    if (stopRequested) return;
    ScopedObject readable;
    if (!contentStreams(contents, readable.get())) return;
    ObjectParser* outer = parser;
    auto* lexer = new Lexer(xref, readable.get());
    // Bytes alone cannot take more than the budget left: reading stops there.
    const int64_t left = workLimit - (opCounter - runStart);
    // The read limit is the remaining units times kLexerBytesPerUnit, or INT64_MAX when that
    // product would overflow.
    lexer->setReadLimit(left < INT64_MAX / kLexerBytesPerUnit ? left * kLexerBytesPerUnit
                                                              : INT64_MAX);
    std::unique_ptr<ObjectParser> own = std::make_unique<ObjectParser>(xref, lexer, false);
    parser = own.get();
    // bytesCharged counts bytes of the current lexer. The outer value is saved and restored so the
    // outer run goes on charging from its own position.
    const int64_t outerCharged = bytesCharged;
    bytesCharged = 0;
    executeLoop(topLevel);
    own.reset();
    // Restoring the outer parser makes streamPos and chargeBytesRead refer to the outer stream
    // again.
    parser = outer;
    bytesCharged = outerCharged;
}

bool ContentInterpreter::chargeBytesRead() {
    // Only whole units are charged. Example: 2.5 units' worth of new bytes charges 2, and the
    // other half carries over to the next call.
    const int64_t units = (parser->lexer()->bytesRead() - bytesCharged) / kLexerBytesPerUnit;
    // With no new unit the result still reflects an earlier stop.
    if (units <= 0) return !stopRequested;
    bytesCharged += units * kLexerBytesPerUnit;
    return chargeWork(units);
}

bool ContentInterpreter::contentStreams(const PdfObject& contents, PdfObject* out) {
    // A lone image-filtered stream is not copied, so out is not a stream and the run reads
    // nothing.
    if (contents.isStream()) {
        if (!isImageData(contents)) contents.copyTo(out);
        return out->isStream();
    }
    if (!contents.isArray()) {
        reportError(ErrorCategory::SyntaxError, -1, "Weird page contents");
        return false;
    }
    // In an array, each element must be a stream. One non-stream rejects the whole contents, and
    // image-filtered streams are dropped from the result.
    const PdfArray* arr = contents.getArray();
    out->makeArray(xref);
    for (int32_t i = 0; i < arr->length(); ++i) {
        ScopedObject elem;
        arr->get(i, elem.get());
        if (!elem->isStream()) {
            reportError(ErrorCategory::SyntaxError, -1, "Weird page contents");
            return false;
        }
        if (!isImageData(*elem)) out->getArray()->add(elem.take());
    }
    return true;
}

bool ContentInterpreter::isImageData(const PdfObject& stream) {
    const char* filter = nullptr;
    // Walks the filter chain through source() until an image filter is found. The diagnostic is
    // issued once per interpreter.
    for (Stream* s = stream.getStream(); s && !filter; s = s->source()) {
        switch (s->kind()) {
            case StreamKind::CcittFax: filter = "CCITTFaxDecode"; break;
            case StreamKind::Dct: filter = "DCTDecode"; break;
            case StreamKind::Jbig2: filter = "JBIG2Decode"; break;
            case StreamKind::Jpx: filter = "JPXDecode"; break;
            default: break;
        }
    }
    if (filter && !imageContentReported) {
        imageContentReported = true;
        reportError(ErrorCategory::SyntaxError, -1,
                    "Content stream with image filter '{0:s}' read as empty", filter);
    }
    return filter != nullptr;
}

void ContentInterpreter::echoObject(const PdfObject& obj) {
    std::fputc(' ', stdout);
    obj.print(stdout);
}

void ContentInterpreter::executeLoop(bool topLevel) {
    // Operands accumulate here until an operator arrives. The loop owns them and releases them
    // after dispatch or at the end.
    PdfObject args[kMaxOperands];
    int numArgs = 0;
    while (!stopRequested) {
        PdfObject obj;
        parser->nextObject(&obj, 0);
        // Bytes are charged before the object is examined, so a long run of operands with no
        // operator still stops at the limit.
        if (!chargeBytesRead()) {
            obj.release();
            break;
        }
        if (obj.isEof()) {
            obj.release();
            break;
        }
        if (obj.isCmd()) {
            if (printCommands) {
                std::fputs(obj.getCmd(), stdout);
                for (int i = 0; i < numArgs; ++i) echoObject(args[i]);
                std::fputs("\n", stdout);
                std::fflush(stdout);
            }
            dispatch(obj, args, numArgs);
            obj.release();
            for (int i = 0; i < numArgs; ++i) args[i].release();
            numArgs = 0;
            // Each operator costs one unit.
            if (!afterOperator(1, topLevel)) break;
        } else if (numArgs < kMaxOperands) {
            args[numArgs++] = obj;
        } else {
            syntaxError("Too many args in content stream");
            if (printCommands) {
                std::fputs("throwing away arg: ", stdout);
                obj.print(stdout);
                std::fputs("\n", stdout);
                std::fflush(stdout);
            }
            obj.release();
        }
    }
    // Leftover operands are not reported after a stop, since the stop cut the stream short.
    if (numArgs > 0 && !stopRequested) {
        syntaxError("Leftover args in content stream");
        if (printCommands) {
            std::printf("%d leftovers:", numArgs);
            for (int i = 0; i < numArgs; ++i) echoObject(args[i]);
            std::fputs("\n", stdout);
            std::fflush(stdout);
        }
    }
    for (int i = 0; i < numArgs; ++i) args[i].release();
    // The final flush happens only for a top-level run and only when some work was counted.
    if (topLevel && opCounter > 0) device->flush();
}

// The device is flushed every kFlushInterval units. The abort callback is polled once more than 10
// units have passed since the last poll.
bool ContentInterpreter::afterOperator(int64_t weight, bool /*topLevel*/) {
    if (!chargeWork(weight)) return false;
    if (opCounter >= nextFlush) {
        device->flush();
        nextFlush = saturatingAdd(opCounter, kFlushInterval);
    }
    if (abortCheck && opCounter - lastPoll > 10) {
        if (abortCheck(abortCheckData)) {
            stopRequested = true;
            return false;
        }
        lastPoll = opCounter;
    }
    return true;
}

void ContentInterpreter::dispatch(const PdfObject& command, PdfObject* args, int numArgs) {
    const char* name = command.getCmd();
    const OperatorEntry* op = findOperator(name);
    if (!op) {
        if (ignoreUndefined == 0) syntaxError("Unknown operator '{0:s}'", name);
        return;
    }
    // A fixed-count operator uses the last operandCount operands and silently skips earlier
    // extras. Example: "1 2 3 4 Td" gets 3 and 4.
    if (op->operandCount >= 0) {
        if (numArgs < op->operandCount) {
            syntaxError("Too few ({0:d}) args to '{1:s}' operator", numArgs, name);
            return;
        }
        args += numArgs - op->operandCount;
        numArgs = op->operandCount;
    } else if (numArgs > -op->operandCount) {
        syntaxError("Too many ({0:d}) args to '{1:s}' operator", numArgs, name);
        return;
    }
    // The range test comes first, so an oversized integer is reported as out of range rather than
    // as the wrong type.
    for (int i = 0; i < numArgs; ++i) {
        if (outOfRange(args[i], op->checks[i])) {
            syntaxError("Arg #{0:d} to '{1:s}' operator is out of range ({2:s})", i, name,
                        args[i].kindName());
            return;
        }
        if (!argMatches(args[i], op->checks[i])) {
            syntaxError("Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})", i, name,
                        args[i].kindName());
            return;
        }
    }
    OperatorHandler handler = kContentOperatorHandlers[op - kContentOperators];
    // An empty slot means dispatch ran before the static installer, so the table is filled now.
    if (!handler) {
        installOperatorHandlers();
        handler = kContentOperatorHandlers[op - kContentOperators];
    }
    // A handler sets resultOutOfRange. It is reported after the handler returns, at most once per
    // operator.
    resultOutOfRange = false;
    (this->*handler)(args, numArgs);
    if (resultOutOfRange) {
        resultOutOfRange = false;
        syntaxError("Result of '{0:s}' operator is out of range", name);
    }
}
