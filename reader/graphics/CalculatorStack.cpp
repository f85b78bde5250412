/*
 * Runs a downward-growing stack: sp starts at kSize for an empty stack, a push decrements it, and
 * the top cell is cells[sp]. Every operation checks bounds or kinds before it touches a cell, so a
 * failed check reports a syntax error and leaves both sp and the cells unchanged.
 */
#include "reader/graphics/CalculatorStack.h"

#include "reader/Diagnostics.h"

namespace {

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

}  // namespace

bool CalculatorStack::checkOverflow(int count) {
    // Overflow means sp would drop below 0, leaving fewer than count free cells.
    if (sp - count < 0) {
        syntaxError("Stack overflow in PostScript function");
        return false;
    }
    return true;
}

bool CalculatorStack::checkUnderflow(int count) {
    // Underflow means the depth, kSize - sp, is less than count.
    if (kSize - sp < count) {
        syntaxError("Stack underflow in PostScript function");
        return false;
    }
    return true;
}

bool CalculatorStack::checkKind(Kind k) {
    if (!checkUnderflow(1)) return false;
    // The kind is inspected without popping, so a mismatch leaves the cell in place.
    if (cells[sp].kind != k) {
        syntaxError("Type mismatch in PostScript function");
        return false;
    }
    return true;
}

void CalculatorStack::pushCell(const Cell& c) {
    if (checkOverflow(1)) cells[--sp] = c;
}

void CalculatorStack::pushBool(bool b) {
    Cell c;
    c.kind = Kind::Bool;
    c.b = b;
    pushCell(c);
}

void CalculatorStack::pushInt(int32_t i) {
    Cell c;
    c.kind = Kind::Int;
    c.i = i;
    pushCell(c);
}

void CalculatorStack::pushReal(double r) {
    Cell c;
    c.kind = Kind::Real;
    c.r = r;
    pushCell(c);
}

// sp advances only when the kind matches; otherwise the default is returned and the stack is
// unchanged.
bool CalculatorStack::popBool() { return checkKind(Kind::Bool) ? cells[sp++].b : false; }

int32_t CalculatorStack::popInt() { return checkKind(Kind::Int) ? cells[sp++].i : 0; }

double CalculatorStack::popNumber() {
    if (!checkUnderflow(1)) return 0.0;
    const Cell& c = cells[sp];
    if (c.kind != Kind::Int && c.kind != Kind::Real) {
        syntaxError("Type mismatch in PostScript function");
        return 0.0;
    }
    ++sp;
    return c.kind == Kind::Int ? c.i : c.r;
}

bool CalculatorStack::topTwoAreNumbers() const {
    // At least two cells are needed: sp must be below kSize - 1.
    if (sp >= kSize - 1) return false;
    auto num = [](const Cell& c) { return c.kind == Kind::Int || c.kind == Kind::Real; };
    return num(cells[sp]) && num(cells[sp + 1]);
}

// A negative count is refused as an underflow: no cells can be copied.
void CalculatorStack::copy(int32_t n) {
    if (n < 0 || n > kSize - sp) {
        syntaxError("Stack underflow in PostScript function");
        return;
    }
    if (!checkOverflow(n)) return;
    // Copies cells[sp .. sp+n) into the n free cells just above, keeping their order: a b with n=2
    // becomes a b a b.
    for (int i = 0; i < n; ++i) cells[sp - n + i] = cells[sp + i];
    sp -= n;
}

void CalculatorStack::roll(int32_t n, int32_t j) {
    // Bad counts are ignored silently here, unlike the other operations.
    if (n <= 0 || n > kSize || n > kSize - sp) return;
    // Brings j into 0..n-1, with the negation done in 64 bits so that INT32_MIN cannot overflow:
    // j=-1, n=3 gives 2.
    j = j >= 0 ? j % n : n - static_cast<int32_t>(-static_cast<int64_t>(j) % n);
    if (j % n == 0) return;
    j %= n;
    // The top cell sits at sp: moving it to the bottom of the group is a left rotation of
    // cells[sp .. sp + n).
    for (int32_t k = 0; k < j; ++k) {
        Cell top = cells[sp];
        for (int32_t i = 0; i < n - 1; ++i) cells[sp + i] = cells[sp + i + 1];
        cells[sp + n - 1] = top;
    }
}

// Positions outside the stack are refused as an underflow and push nothing.
void CalculatorStack::index(int32_t i) {
    if (!checkOverflow(1)) return;
    // i must name an existing cell: 0 .. depth-1.
    if (i < 0 || i >= kSize - sp) {
        syntaxError("Stack underflow in PostScript function");
        return;
    }
    Cell c = cells[sp + i];
    cells[--sp] = c;
}

void CalculatorStack::pop() {
    if (checkUnderflow(1)) ++sp;
}
