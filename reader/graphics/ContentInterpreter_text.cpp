// Text operators: text objects, text state, positioning and showing strings through the font,
// Type 3 glyph procedures run as nested content, and text in a Pattern colour space.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "reader/ByteString.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/graphics/ColorSpace.h"
#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/FontProgramType.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/PdfFont.h"
#include "reader/graphics/ResourceSet.h"
#include "reader/graphics/SimpleFont.h"

namespace {

// Each byte shown costs this much.
constexpr int64_t kStringByteWork = 10;
// The largest number of Unicode values one character may carry; nextShownChar clamps the font's
// count to it.
constexpr int kUnicodeCapacity = 8;

bool allFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Moves the text line to (tx, ty) of text space: the line start and the current point. False,
// with nothing moved, when a coordinate of either is not finite.
bool moveTextLine(GraphicsState* s, double tx, double ty) {
    // Maps (tx, ty) through the text matrix: with matrix [2 0 0 2 10 20] and (3, 4), x = 6 + 10 =
    // 16 and y = 8 + 20 = 28.
    const double x = tx * s->textMatrix[0] + ty * s->textMatrix[2] + s->textMatrix[4];
    const double y = tx * s->textMatrix[1] + ty * s->textMatrix[3] + s->textMatrix[5];
    // When any of the four values is not finite, the state keeps its old line start and pen.
    if (!allFinite({tx, ty, x, y})) return false;
    s->lineX = tx;
    s->lineY = ty;
    s->curX = x;
    s->curY = y;
    return true;
}

// A text-space vector in user space.
void textDelta(const GraphicsState& s, double tx, double ty, double* ux, double* uy) {
    *ux = tx * s.textMatrix[0] + ty * s.textMatrix[2];
    *uy = tx * s.textMatrix[1] + ty * s.textMatrix[3];
}

// One character split off a string by the font.
struct ShownChar {
    int bytes = 0;
    uint32_t code = 0;
    uint32_t unicode[kUnicodeCapacity] = {};
    int unicodeCount = 0;
    // The advance (dx, dy) and origin offset (ox, oy) as the font gives them, before scaling by
    // the font size.
    double dx = 0, dy = 0, ox = 0, oy = 0;
    bool isSpace = false;  // the single byte 32
};

// Reads the next character at pos; false at the end or when the font's answer is unusable
// (no bytes used, or more than are left).
bool nextShownChar(const PdfFont& font, const ByteString& s, int pos, ShownChar* c) {
    const int left = s.length() - pos;
    if (left <= 0) return false;
    // Reset before the call, so a font that sets no count leaves zero.
    c->unicodeCount = 0;
    c->bytes = font.nextChar(s.data() + pos, left, &c->code, c->unicode, kUnicodeCapacity,
                             &c->unicodeCount, &c->dx, &c->dy, &c->ox, &c->oy);
    // Callers advance pos by bytes, so a count below 1 would never move and a count above left
    // would step past the end; both end the string.
    if (c->bytes < 1 || c->bytes > left) return false;
    c->unicodeCount = std::clamp(c->unicodeCount, 0, kUnicodeCapacity);
    // Only a one-byte character 32 gets word spacing, so a multi-byte code that contains that byte
    // does not.
    c->isSpace = c->bytes == 1 && s.data()[pos] == ' ';
    return true;
}

// The text-space advance of one character for the state's size and spacings.
void charAdvance(const GraphicsState& s, bool vertical, const ShownChar& c, double* dx,
                 double* dy) {
    // With dx 0.5, size 10, character spacing 1, word spacing 2 on a space and horizontal scaling
    // 0.9, the result is (5 + 3) × 0.9 = 7.2; vertical writing adds the spacing to dy and leaves
    // scaling out.
    const double spacing = s.charSpacing + (c.isSpace ? s.wordSpacing : 0);
    if (vertical) {
        *dx = c.dx * s.fontSize;
        *dy = c.dy * s.fontSize + spacing;
    } else {
        *dx = (c.dx * s.fontSize + spacing) * s.horizScaling;
        *dy = c.dy * s.fontSize;
    }
}

}  // namespace

// ---------------------------------------------------------------- text objects and state

void ContentInterpreter::opBeginText(PdfObject*, int) {
    double* tm = state->textMatrix;
    // BT resets the text matrix to identity and puts both the line start and the pen at its
    // origin.
    tm[0] = 1, tm[1] = 0, tm[2] = 0, tm[3] = 1, tm[4] = 0, tm[5] = 0;
    moveTextLine(state.get(), 0, 0);
    device->textMatrixChanged(state.get());
    device->textPositionChanged(state.get());
    // The flag makes the next show operator report the font to the device again.
    fontChanged = true;
}

void ContentInterpreter::opEndText(PdfObject*, int) { device->endTextObject(state.get()); }

void ContentInterpreter::opSetCharSpacing(PdfObject* args, int) {
    state->charSpacing = args[0].getNum();
    device->charSpacingChanged(state.get());
}

void ContentInterpreter::opSetFont(PdfObject* args, int) {
    PdfFont* font = resources->lookupFont(args[0].getName());
    // An unknown font name leaves both the font and the size unchanged.
    if (!font) return;
    if (printCommands) {
        const ByteString* name = font->name();
        std::printf("  font: tag=%.*s name='%.*s' %g\n", font->tag().length(), font->tag().data(),
                    name ? name->length() : 3, name ? name->data() : "???", args[1].getNum());
        std::fflush(stdout);
    }
    state->fontSize = args[1].getNum();
    state->font = font;
    fontChanged = true;
}

void ContentInterpreter::opSetTextLeading(PdfObject* args, int) {
    state->leading = args[0].getNum();
}

void ContentInterpreter::opSetTextRender(PdfObject* args, int) {
    state->renderMode = args[0].getInt();
    device->renderModeChanged(state.get());
}

void ContentInterpreter::opSetTextRise(PdfObject* args, int) {
    state->rise = args[0].getNum();
    device->riseChanged(state.get());
}

void ContentInterpreter::opSetWordSpacing(PdfObject* args, int) {
    state->wordSpacing = args[0].getNum();
    device->wordSpacingChanged(state.get());
}

void ContentInterpreter::opSetHorizScaling(PdfObject* args, int) {
    // Tz takes a percentage and stores it as a factor: 100 becomes 1.0 and 50 becomes 0.5.
    state->horizScaling = args[0].getNum() * 0.01;
    device->horizontalScalingChanged(state.get());
    fontChanged = true;
}

// ---------------------------------------------------------------- positioning

void ContentInterpreter::opTextMove(PdfObject* args, int) {
    // Td offsets from the line start, not from the pen, so text shown since the last move does not
    // shift the new line.
    if (!moveTextLine(state.get(), state->lineX + args[0].getNum(),
                      state->lineY + args[1].getNum())) {
        resultOutOfRange = true;
        return;
    }
    device->textPositionChanged(state.get());
}

void ContentInterpreter::opTextMoveSet(PdfObject* args, int numArgs) {
    // TD also sets the leading to minus ty, so a following T* repeats the same step; if the move
    // fails, the old leading comes back.
    const double leading = state->leading;
    state->leading = -args[1].getNum();
    opTextMove(args, numArgs);
    if (resultOutOfRange) state->leading = leading;
}

void ContentInterpreter::opSetTextMatrix(PdfObject* args, int) {
    // Tm replaces the matrix outright, unlike Td, and puts the line start and pen at its origin.
    for (int i = 0; i < 6; ++i) state->textMatrix[i] = args[i].getNum();
    moveTextLine(state.get(), 0, 0);
    device->textMatrixChanged(state.get());
    device->textPositionChanged(state.get());
    fontChanged = true;
}

void ContentInterpreter::opTextNextLine(PdfObject*, int) {
    if (!moveTextLine(state.get(), state->lineX, state->lineY - state->leading)) {
        resultOutOfRange = true;
        return;
    }
    device->textPositionChanged(state.get());
}

// ---------------------------------------------------------------- showing

namespace {

// True when the state has a font; otherwise reports message.
bool haveFont(ContentInterpreter* interp, const char* message) {
    // Every show operator calls this first and returns on failure, so showText can use state->font
    // without a check.
    if (interp->currentState()->font) return true;
    reportError(ErrorCategory::SyntaxError, interp->streamPos(), message);
    return false;
}

// Draws a whole string at once and moves the pen past it; false, with nothing drawn, when the
// pen would not end at a finite position.
bool showWholeString(GraphicsState* state, GraphicsDevice* device, const PdfFont& font,
                     const ByteString& text, bool vertical) {
    // Only total widths, the character count and the space count are gathered, so the spacings are
    // applied once to the totals.
    double sumX = 0, sumY = 0;
    int64_t chars = 0, spaces = 0;
    ShownChar c;
    for (int pos = 0; nextShownChar(font, text, pos, &c); pos += c.bytes) {
        sumX += c.dx, sumY += c.dy;
        ++chars;
        spaces += c.isSpace;
    }
    const GraphicsState& s = *state;
    // Five characters, two of them spaces, with character spacing 1 and word spacing 2, give 5 + 4
    // = 9, the same sum charAdvance would build one character at a time.
    const double spacing = chars * s.charSpacing + spaces * s.wordSpacing;
    double dx, dy;
    if (vertical) {
        dx = sumX * s.fontSize;
        dy = sumY * s.fontSize + spacing;
    } else {
        dx = (sumX * s.fontSize + spacing) * s.horizScaling;
        dy = sumY * s.fontSize;
    }
    double tdx, tdy;
    textDelta(*state, dx, dy, &tdx, &tdy);
    // Checked before drawing, so a string whose end is not finite draws nothing and leaves the pen
    // where it was.
    if (!allFinite({state->curX + tdx, state->curY + tdy})) return false;
    device->drawString(state, &text);
    state->shift(tdx, tdy);
    return true;
}

// Text in a Pattern colour space was drawn as a clip: ends the text object and clips to a box
// around the text, which the pattern then fills.
void clipToPatternText(GraphicsState* state, GraphicsDevice* device, double x0, double y0,
                       double riseX, double riseY) {
    // The pen position is saved before the text object ends; showText restores it after the
    // pattern fill.
    device->saveTextPosition(state);
    device->endTextObject(state);
    double x1 = state->curX + riseX, y1 = state->curY + riseY;
    // Orders the corners, so the box is valid whichever way the text ran.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    double ax, ay, bx, by;
    // The user-space extent of one font size along each text axis sets the margin, and the box
    // grows by twice the larger component on each side so that glyphs reaching past the pen line
    // fall inside it.
    textDelta(*state, 0, state->fontSize, &ax, &ay);
    textDelta(*state, state->fontSize, 0, &bx, &by);
    const double mx = std::max(std::fabs(ax), std::fabs(bx));
    const double my = std::max(std::fabs(ay), std::fabs(by));
    state->clipToRect(x0 - 2 * mx, y0 - 2 * my, x1 + 2 * mx, y1 + 2 * my);
    state->renderMode = 0;
    device->renderModeChanged(state);
}

}  // namespace

void ContentInterpreter::opShowText(PdfObject* args, int) {
    if (!haveFont(this, "No font in show")) return;
    // The device hears of a font change only when text is shown, and only once for each change.
    if (fontChanged) {
        device->fontChanged(state.get());
        fontChanged = false;
    }
    // Hidden content draws nothing and does not move the pen; the device may still count its
    // bytes.
    if (!contentVisible) {
        countHiddenText(args[0].getString());
        return;
    }
    device->beginTextOperator(state.get());
    showText(args[0].getString());
    device->endTextOperator(state.get());
}

void ContentInterpreter::opMoveShowText(PdfObject* args, int numArgs) {
    if (!haveFont(this, "No font in move/show")) return;
    // The ' operator is T* followed by Tj, and a failed move shows nothing.
    opTextNextLine(nullptr, 0);
    if (!resultOutOfRange) opShowText(args, numArgs);
}

void ContentInterpreter::opMoveSetShowText(PdfObject* args, int) {
    if (!haveFont(this, "No font in move/set/show")) return;
    // The " operator moves like T* but sets its spacings only after the move has succeeded.
    if (!moveTextLine(state.get(), state->lineX, state->lineY - state->leading)) {
        resultOutOfRange = true;
        return;
    }
    state->wordSpacing = args[0].getNum();
    state->charSpacing = args[1].getNum();
    device->wordSpacingChanged(state.get());
    device->charSpacingChanged(state.get());
    device->textPositionChanged(state.get());
    // The third operand is the string, and Tj gets it as its only argument.
    opShowText(args + 2, 1);
}

void ContentInterpreter::opShowSpaceText(PdfObject* args, int) {
    if (!haveFont(this, "No font in show/space")) return;
    if (fontChanged) {
        device->fontChanged(state.get());
        fontChanged = false;
    }
    const PdfArray* a = args[0].getArray();
    if (!contentVisible) {
        for (int32_t i = 0; i < a->length(); ++i) {
            ScopedObject e;
            a->get(i, e.get());
            if (e->isString()) countHiddenText(e->getString());
        }
        return;
    }
    device->beginTextOperator(state.get());
    const bool vertical = state->font->writingMode() != 0;
    // The loop ends early on a stop request or an out-of-range result, but endTextOperator still
    // runs.
    for (int32_t i = 0; i < a->length() && !stopRequested && !resultOutOfRange; ++i) {
        ScopedObject e;
        a->get(i, e.get());
        if (e->isNum()) {
            const double n = e->getNum();
            const double x = state->curX, y = state->curY;
            if (vertical)
                state->textShift(0, n * state->fontSize * -0.001);
            else
                state->textShift(n * state->fontSize * state->horizScaling * -0.001, 0);
            // A pen that is not finite is put back, and the rest of the array is dropped.
            if (!allFinite({state->curX, state->curY})) {
                state->curX = x, state->curY = y;
                resultOutOfRange = true;
                break;
            }
            device->textShifted(state.get(), n);
        } else if (e->isString()) {
            showText(e->getString());
        } else {
            syntaxError("Element of show/space array must be number or string");
        }
    }
    device->endTextOperator(state.get());
}

void ContentInterpreter::countHiddenText(const ByteString* text) {
    // The count uses string bytes, not characters decoded by the font.
    if (device->countsCharacters()) device->addCharacterCount(text->length());
}

// ---------------------------------------------------------------- Type 3 glyphs

namespace {

void runType3Glyph(ContentInterpreter* interp, const SimpleFont& font, const ShownChar& c,
                   const double* h, double x, double y, double penX, double penY, double tdx,
                   double tdy, int32_t* depth);

// Runs the glyph procedure of each character of a Type 3 font as nested content, moving the pen
// after each; false when it stopped before a glyph whose position or advance is not finite.
bool showType3Text(ContentInterpreter* interp, const SimpleFont& font, const ByteString& text,
                   double riseX, double riseY, int32_t* depth) {
    GraphicsState* state = interp->currentState();
    const GraphicsState& s = *state;
    const double* tm = s.textMatrix;
    const double* ctm = s.ctm;
    const double* fm = font.fontMatrix();
    // g is the 2×2 part of the text matrix multiplied by the CTM.
    const double g0 = tm[0] * ctm[0] + tm[1] * ctm[2], g1 = tm[0] * ctm[1] + tm[1] * ctm[3];
    const double g2 = tm[2] * ctm[0] + tm[3] * ctm[2], g3 = tm[2] * ctm[1] + tm[3] * ctm[3];
    const double size = s.fontSize, hs = s.horizScaling;
    // h joins the font matrix to g and scales by font size, with horizontal scaling on the first
    // column; runType3Glyph makes it the glyph's CTM, so glyph units land where text space would
    // put them.
    const double h[4] = {(fm[0] * g0 + fm[1] * g2) * size * hs, (fm[0] * g1 + fm[1] * g3) * size,
                         (fm[2] * g0 + fm[3] * g2) * size * hs, (fm[2] * g1 + fm[3] * g3) * size};
    // The pen is kept locally because each glyph run swaps the state object.
    double cx = s.curX, cy = s.curY;
    ShownChar c;
    for (int pos = 0; !interp->stopped() && nextShownChar(font, text, pos, &c); pos += c.bytes) {
        // saveStateStack and restoreStateStack replace the state object on every glyph, so the
        // pointer is fetched again each time.
        state = interp->currentState();
        double dx, dy, tdx, tdy, x, y;
        // Type 3 glyphs always advance horizontally here.
        charAdvance(*state, false, c, &dx, &dy);
        textDelta(*state, dx, dy, &tdx, &tdy);
        if (!allFinite({cx + riseX, cy + riseY, cx + tdx, cy + tdy})) return false;
        // The glyph origin, raised by the rise and mapped through the CTM, becomes the translation
        // of the glyph's CTM.
        state->transform(cx + riseX, cy + riseY, &x, &y);
        runType3Glyph(interp, font, c, h, x, y, cx + riseX, cy + riseY, tdx, tdy, depth);
        state = interp->currentState();
        cx += tdx, cy += tdy;
        // The pen goes into the restored state, and the path starts a new point there.
        state->curX = cx, state->curY = cy;
        state->path->moveTo(cx, cy);
    }
    return true;
}

// One glyph procedure with its own state stack and resource level.
void runType3Glyph(ContentInterpreter* interp, const SimpleFont& font, const ShownChar& c,
                   const double* h, double x, double y, double penX, double penY, double tdx,
                   double tdy, int32_t* depth) {
    // Glyphs that show text in Type 3 fonts nest only so deep, and each procedure costs work.
    if (*depth >= ContentInterpreter::kMaxType3Depth ||
        !interp->chargeWork(ContentInterpreter::kNestedRunWork)) {
        return;
    }
    GraphicsDevice* device = interp->outputDevice();
    std::unique_ptr<GraphicsState> saved = interp->saveStateStack();
    GraphicsState* state = interp->currentState();
    state->setCtm(h[0], h[1], h[2], h[3], x, y);
    device->ctmChanged(state, 1, 0, 0, 1, 0, 0);
    bool enteredResources = false;
    // A device that returns true handles the glyph itself, so the procedure does not run and
    // endType3Glyph is not called.
    if (!device->beginType3Glyph(state, penX, penY, tdx, tdy, c.code, c.unicode, c.unicodeCount)) {
        ScopedObject proc;
        font.charProc(static_cast<int>(c.code), proc.get());
        // When the font has resources, a shared reference to the dict becomes a new resource level
        // for the procedure's lookups.
        if (PdfDict* res = font.resources()) {
            PdfObject resObj;
            resObj.makeDictShared(res);
            ScopedObject holder(resObj);
            interp->enterResources(holder.get());
            enteredResources = true;
        }
        if (proc->isStream()) {
            // depth counts nested Type 3 procedures and is checked against kMaxType3Depth on
            // entry.
            ++*depth;
            interp->run(*proc, false);
            --*depth;
        } else {
            reportError(ErrorCategory::SyntaxError, interp->streamPos(),
                        "Missing or bad Type3 CharProc entry");
        }
        device->endType3Glyph(interp->currentState());
    }
    // The state goes before the glyph's resources, so that no state outlives a font it uses.
    interp->restoreStateStack(std::move(saved));
    // Leaves a level only if this call entered one, so it pops exactly the level it pushed.
    if (enteredResources) interp->leaveResources();
}

}  // namespace

void ContentInterpreter::showText(const ByteString* text) {
    const PdfFont& font = *state->font;
    const bool vertical = font.writingMode() != 0;
    // Work is charged up front for each byte: a 12-byte string costs 120, and a refused charge
    // shows nothing.
    if (!chargeWork(kStringByteWork * text->length())) return;
    double riseX, riseY;
    // The rise moves glyphs along text-space y without moving the pen; x0 and y0 are where the
    // string starts.
    textDelta(*state, 0, state->rise, &riseX, &riseY);
    const double x0 = state->curX + riseX, y0 = state->curY + riseY;
    if (!allFinite({x0, y0})) {
        resultOutOfRange = true;
        return;
    }
    // Character-by-character devices get beginString and endString around the glyphs, whichever
    // path draws them.
    const bool charByChar = device->drawsCharByChar();
    if (charByChar) device->beginString(state.get(), text);
    // Render modes 0, 2, 4 and 6 fill; with a Pattern fill colour space, the text becomes a clip
    // that the pattern then fills.
    const bool patternText = (state->renderMode & 1) == 0 && state->fillColorSpace &&
                             state->fillColorSpace->kind() == ColorSpaceKind::Pattern;
    if (patternText) {
        pushGraphicsState();
        // Modes 2 and 6, which fill and stroke, become 5, which strokes and clips; modes 0 and 4
        // become 7, which only clips. The pushed state keeps this change from lasting beyond the
        // string.
        state->renderMode = (state->renderMode & 2) ? 5 : 7;
        device->renderModeChanged(state.get());
    }

    bool finite = true;
    // Only simple Type 3 fonts run glyph procedures, and only for devices that ask for it; all
    // other cases take the ordinary paths.
    if (font.programType() == FontProgramType::Type3 && !font.isCid() &&
        device->runsType3Glyphs()) {
        finite = showType3Text(this, static_cast<const SimpleFont&>(font), *text, riseX, riseY,
                               &type3Depth);
    } else if (charByChar) {
        ShownChar c;
        for (int pos = 0; nextShownChar(font, *text, pos, &c); pos += c.bytes) {
            double dx, dy, tdx, tdy, tox, toy;
            charAdvance(*state, vertical, c, &dx, &dy);
            textDelta(*state, dx, dy, &tdx, &tdy);
            // The font's origin offset is scaled by the size and mapped like the advance.
            textDelta(*state, c.ox * state->fontSize, c.oy * state->fontSize, &tox, &toy);
            const double x = state->curX + riseX, y = state->curY + riseY;
            // A non-finite value stops the loop; characters already drawn stay, and the pen stays
            // after the last one.
            finite = allFinite({x, y, state->curX + tdx, state->curY + tdy, tox, toy});
            if (!finite) break;
            device->drawChar(state.get(), x, y, tdx, tdy, tox, toy, c.code, c.bytes, c.unicode,
                             c.unicodeCount);
            state->shift(tdx, tdy);
        }
    } else {
        finite = showWholeString(state.get(), device, font, *text, vertical);
    }
    // Any path that met a non-finite value sets the flag, and whatever was already drawn stays.
    if (!finite) resultOutOfRange = true;
    if (charByChar) device->endString(state.get());
    if (patternText) {
        // The clip and the pattern fill happen inside the pushed state, so the pop removes the
        // clip once the string is done.
        clipToPatternText(state.get(), device, x0, y0, riseX, riseY);
        textWithPattern();
        popGraphicsState();
        // The pen position saved in clipToPatternText is put back against the restored state.
        device->restoreTextPosition(state.get());
    }
}
