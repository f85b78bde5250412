// The 40 calculator operators. Integer arithmetic runs in 64 bits and a result outside the
// 32-bit range is pushed as a Real; division and remainder by zero give 0.
#include <cmath>
#include <cstdlib>

#include "reader/graphics/CalculatorStack.h"
#include "reader/graphics/Color.h"
#include "reader/graphics/FunctionType4Calculator.h"

namespace {

using Kind = CalculatorStack::Kind;

// Opcodes: positions in kCalculatorOperatorNames.
enum Opcode : int32_t {
    kAbs = 0,
    kAdd = 1,
    kAnd = 2,
    kAtan = 3,
    kBitshift = 4,
    kCeiling = 5,
    kCopy = 6,
    kCos = 7,
    kCvi = 8,
    kCvr = 9,
    kDiv = 10,
    kDup = 11,
    kEq = 12,
    kExch = 13,
    kExp = 14,
    kFalse = 15,
    kFloor = 16,
    kGe = 17,
    kGt = 18,
    kIdiv = 19,
    kIndex = 20,
    kLe = 21,
    kLn = 22,
    kLog = 23,
    kLt = 24,
    kMod = 25,
    kMul = 26,
    kNe = 27,
    kNeg = 28,
    kNot = 29,
    kOr = 30,
    kPop = 31,
    kRoll = 32,
    kRound = 33,
    kSin = 34,
    kSqrt = 35,
    kSub = 36,
    kTrue = 37,
    kTruncate = 38,
    kXor = 39,
};


// Degrees times this gives radians; atanDegrees divides by it to turn radians back into degrees.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// Callers compute in 64 bits. A result that fits in 32 bits stays an Int, and anything else
// becomes a Real. For example, 2147483647 add 1 gives 2147483648, which is pushed as the Real
// 2147483648.0.
void pushInteger(CalculatorStack* s, int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX)
        s->pushInt(static_cast<int32_t>(v));
    else
        s->pushReal(static_cast<double>(v));
}

// sin and cos of an angle in degrees, reduced modulo 360 first so that the quarter turns give
// exact results.
double sinDegrees(double deg) {
    // fmod keeps the sign of deg, so -90 stays -90 and the next step turns it into 270, which
    // returns exactly -1.
    double a = std::fmod(deg, 360.0);
    if (a < 0) a += 360.0;
    // The exact quarter-turn answers avoid results like sin(180°) coming out near 1.2e-16 instead
    // of 0.
    if (a == 0 || a == 180) return 0;
    if (a == 90) return 1;
    if (a == 270) return -1;
    return std::sin(a * kRadiansPerDegree);
}

// Uses cos(d) = sin(d + 90). Reducing first keeps the sum small: cos(270) reduces to 270, becomes
// sin(360), and that reduces to 0 and returns exactly 0.
double cosDegrees(double deg) { return sinDegrees(std::fmod(deg, 360.0) + 90); }

// A positive shift moves bits left and a negative one moves them right through an unsigned value,
// so zeros come in from the top. For example, -8 shifted by -1 gives 2147483644.
int32_t shiftBits(int32_t value, int32_t shift) {
    uint32_t u = static_cast<uint32_t>(value);
    // Shifts of 32 or more either way give 0. Shifting a 32-bit value that far is undefined in
    // C++. This test also comes before negating, so a shift of INT32_MIN is never negated.
    if (shift >= 32 || shift <= -32) return 0;
    u = shift >= 0 ? u << shift : u >> -shift;
    return static_cast<int32_t>(u);
}

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
double roundHalfAway(double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// add, sub, mul: Int when both operands are, else Real.
void arithmetic(CalculatorStack* s, int op) {
    // op 0 is add, 1 is sub and 2 is mul. Two 32-bit operands cannot overflow in 64 bits, even
    // when multiplied, and pushInteger then picks Int or Real.
    if (s->topTwoAre(Kind::Int)) {
        int64_t y = s->popInt(), x = s->popInt();
        pushInteger(s, op == 0 ? x + y : op == 1 ? x - y : x * y);
    } else {
        // Declarators run in order, so y is the top operand and the result is x op y; 5 2 sub
        // gives 3.
        double y = s->popNumber(), x = s->popNumber();
        s->pushReal(op == 0 ? x + y : op == 1 ? x - y : x * y);
    }
}

// and, or, xor: bitwise on two Ints, else logical on two Bools.
void logical(CalculatorStack* s, int op) {
    if (s->topTwoAre(Kind::Int)) {
        int32_t y = s->popInt(), x = s->popInt();
        s->pushInt(op == 0 ? (x & y) : op == 1 ? (x | y) : (x ^ y));
    } else {
        bool y = s->popBool(), x = s->popBool();
        // On Bools, xor is inequality.
        s->pushBool(op == 0 ? (x && y) : op == 1 ? (x || y) : (x != y));
    }
}

// eq and ne (equality true for eq).
void equality(CalculatorStack* s, bool eq) {
    bool same;
    if (s->topTwoAre(Kind::Int)) {
        int32_t y = s->popInt(), x = s->popInt();
        same = x == y;
    } else if (s->topTwoAreNumbers()) {
        double y = s->popNumber(), x = s->popNumber();
        same = x == y;
    } else {
        bool y = s->popBool(), x = s->popBool();
        same = x == y;
    }
    // eq pushes the result as is and ne pushes its negation.
    s->pushBool(same == eq);
}

// ge, gt, le, lt as 0..3.
void compare(CalculatorStack* s, int op) {
    int c;
    if (s->topTwoAre(Kind::Int)) {
        int32_t y = s->popInt(), x = s->popInt();
        c = x < y ? -1 : x > y ? 1 : 0;
    } else {
        double y = s->popNumber(), x = s->popNumber();
        // NaN fails all three tests. Its code 2 makes every one of ge, gt, le and lt push false.
        c = x < y ? -1 : x > y ? 1 : x == y ? 0 : 2;  // 2: unordered (NaN)
    }
    // op 0 is ge, 1 is gt, 2 is le and 3 is lt.
    bool r = op == 0 ? (c == 0 || c == 1) : op == 1 ? c == 1 : op == 2 ? (c == 0 || c == -1)
                                                                       : c == -1;
    s->pushBool(r);
}

// ceiling, floor, round, truncate leave an Int alone.
void rounding(CalculatorStack* s, double (*f)(double)) {
    // A Real is popped and replaced by f of it and stays a Real, so 2.7 floor gives 2.0.
    if (!s->topIs(Kind::Int)) s->pushReal(f(s->popNumber()));
}

void integerDivision(CalculatorStack* s, bool remainder) {
    // Working in 64 bits lets INT32_MIN idiv -1 give 2147483648, which is pushed as a Real. C++
    // truncates toward zero, so -7 idiv 2 gives -3 and -7 mod 2 gives -1.
    int64_t y = s->popInt(), x = s->popInt();
    if (y == 0) {
        s->pushInt(0);
        return;
    }
    pushInteger(s, remainder ? x % y : x / y);
}

double atanDegrees(double num, double den) {
    double a = std::atan2(num, den) / kRadiansPerDegree;
    // atan2 gives an angle in (-180, 180]; negative angles are moved into [0, 360). For example,
    // num -1 and den 0 give -90, which becomes 270.
    return a < 0 ? a + 360 : a;
}

}  // namespace

// Runs one opcode on the stack; an unknown opcode leaves the stack unchanged. abs and neg work in
// 64 bits so that INT32_MIN gives 2147483648 as a Real.
void FunctionType4Calculator::runOperator(CalculatorStack* s, int32_t op) const {
    switch (op) {
        case kAbs:
            if (s->topIs(Kind::Int)) pushInteger(s, std::abs(int64_t{s->popInt()}));
            else s->pushReal(std::fabs(s->popNumber()));
            break;
        case kNeg:
            if (s->topIs(Kind::Int)) pushInteger(s, -int64_t{s->popInt()});
            else s->pushReal(-s->popNumber());
            break;
        case kAdd: arithmetic(s, 0); break;
        case kSub: arithmetic(s, 1); break;
        case kMul: arithmetic(s, 2); break;
        // div always pushes a Real, even for two Ints: 4 2 div gives 2.0.
        case kDiv: {
            double y = s->popNumber(), x = s->popNumber();
            s->pushReal(x / y);
            break;
        }
        case kIdiv: integerDivision(s, false); break;
        case kMod: integerDivision(s, true); break;
        case kAnd: logical(s, 0); break;
        case kOr: logical(s, 1); break;
        case kXor: logical(s, 2); break;
        case kNot:
            // On an Int, not is the bitwise complement, so 0 gives -1.
            if (s->topIs(Kind::Int)) s->pushInt(~s->popInt());
            else s->pushBool(!s->popBool());
            break;
        case kBitshift: {
            // The shift count is on top, with the value beneath it.
            int32_t shift = s->popInt(), value = s->popInt();
            s->pushInt(shiftBits(value, shift));
            break;
        }
        case kEq: equality(s, true); break;
        case kNe: equality(s, false); break;
        case kGe: compare(s, 0); break;
        case kGt: compare(s, 1); break;
        case kLe: compare(s, 2); break;
        case kLt: compare(s, 3); break;
        case kCeiling: rounding(s, [](double x) { return std::ceil(x); }); break;
        case kFloor: rounding(s, [](double x) { return std::floor(x); }); break;
        case kRound: rounding(s, roundHalfAway); break;
        case kTruncate: rounding(s, [](double x) { return std::trunc(x); }); break;
        case kCvi:
            // A Real becomes an Int through saturateToInt32; an Int is left where it is.
            if (!s->topIs(Kind::Int)) s->pushInt(saturateToInt32(s->popNumber()));
            break;
        case kCvr:
            if (!s->topIs(Kind::Real)) s->pushReal(s->popNumber());
            break;
        case kSqrt: s->pushReal(std::sqrt(s->popNumber())); break;
        case kLn: s->pushReal(std::log(s->popNumber())); break;
        case kLog: s->pushReal(std::log10(s->popNumber())); break;
        case kExp: {
            // The base is below the exponent: 2 3 exp gives 8.0.
            double y = s->popNumber(), x = s->popNumber();
            s->pushReal(std::pow(x, y));
            break;
        }
        case kSin: s->pushReal(sinDegrees(s->popNumber())); break;
        case kCos: s->pushReal(cosDegrees(s->popNumber())); break;
        case kAtan: {
            // The numerator is below the denominator on the stack.
            double den = s->popNumber(), num = s->popNumber();
            s->pushReal(atanDegrees(num, den));
            break;
        }
        // dup is a copy of one element, and exch is a roll of the top two by one.
        case kCopy: s->copy(s->popInt()); break;
        case kDup: s->copy(1); break;
        case kExch: s->roll(2, 1); break;
        case kIndex: s->index(s->popInt()); break;
        case kPop: s->pop(); break;
        case kRoll: {
            // The roll amount j is on top, with the element count n beneath it.
            int32_t j = s->popInt(), n = s->popInt();
            s->roll(n, j);
            break;
        }
        case kTrue: s->pushBool(true); break;
        case kFalse: s->pushBool(false); break;
        default: break;
    }
}
