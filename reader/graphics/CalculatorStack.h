// The operand stack of one calculator-function evaluation: 100 cells of Bool, Int or Real.
// Errors (overflow, underflow, type mismatch) are reported and leave the stack unchanged;
// pops then give false, 0 or 0.0.
#pragma once

#include <cstdint>

class CalculatorStack {
public:
    static constexpr int kSize = 100;
    enum class Kind : int32_t { Bool = 0, Int = 1, Real = 2 };

    void pushBool(bool b);
    void pushInt(int32_t i);
    void pushReal(double r);
    bool popBool();
    int32_t popInt();
    // An Int or Real top as a double.
    double popNumber();
    // Duplicates the top n cells in order.
    void copy(int32_t n);
    // Rolls the top n cells by j positions (a b c 3 1 roll gives c a b).
    void roll(int32_t n, int32_t j);
    // Pushes a copy of the cell i places below the top (0 = the top).
    void index(int32_t i);
    void pop();

    int depth() const { return kSize - sp; }
    bool empty() const { return sp == kSize; }
    bool topIs(Kind k) const { return sp < kSize && cells[sp].kind == k; }
    bool topTwoAre(Kind k) const { return sp < kSize - 1 && topIs(k) && cells[sp + 1].kind == k; }
    bool topTwoAreNumbers() const;

private:
    struct Cell {
        Kind kind;
        union {
            bool b;
            int32_t i;
            double r;
        };
    };
    bool checkOverflow(int count);
    bool checkUnderflow(int count);
    bool checkKind(Kind k);
    void pushCell(const Cell& c);

    Cell cells[kSize];
    int sp = kSize;
};
