// The Top, font and private DICTs of a CFF program.
#include <algorithm>

#include "reader/graphics/CffParser.h"
#include "reader/graphics/Color.h"

namespace {

// The operator code of escape byte 12 followed by b, as decodeToken gives it: op12(30) is 3102.
constexpr int32_t op12(int32_t b) { return 12 << 8 | b; }

// Delta-encoded list: each value the running sum of the operands so far.
template <typename T, typename Convert>
int32_t readDeltas(const CffParser& p, T* out, int32_t max, Convert convert) {
    // Operands beyond max are dropped; convert is applied to each operand and to each sum, so
    // toInt saturates both. Operands 10, 5, -3 give 10, 15, 12.
    const int32_t n = std::min(p.operandCount(), max);
    T sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum = convert(static_cast<double>(sum) + convert(p.operand(i).value));
        out[i] = sum;
    }
    return n;
}

int32_t toInt(double d) { return saturateToInt32(d); }
double asDouble(double d) { return d; }

// The Top DICT operators that take one operand.
void setTopScalar(CffTopDict& t, int32_t op, double v) {
    // Integer fields take the saturated value, while angle, underline and stroke width keep the
    // real one; operators not listed are ignored.
    const int32_t i = saturateToInt32(v);
    switch (op) {
        case 0:
            t.version = i;
            break;
        case 1:
            t.notice = i;
            break;
        case op12(0):
            t.copyright = i;
            break;
        case 2:
            t.fullName = i;
            break;
        case 3:
            t.familyName = i;
            break;
        case 4:
            t.weight = i;
            break;
        case op12(1):
            t.isFixedPitch = i;
            break;
        case op12(2):
            t.italicAngle = v;
            break;
        case op12(3):
            t.underlinePosition = v;
            break;
        case op12(4):
            t.underlineThickness = v;
            break;
        case op12(5):
            t.paintType = i;
            break;
        case op12(6):
            t.charstringType = i;
            break;
        case 13:
            t.uniqueId = i;
            break;
        case op12(8):
            t.strokeWidth = v;
            break;
        case 15:
            t.charsetOffset = i;
            break;
        case 16:
            t.encodingOffset = i;
            break;
        case 17:
            t.charStringsOffset = i;
            break;
        case op12(36):
            t.fdArrayOffset = i;
            break;
        case op12(37):
            t.fdSelectOffset = i;
            break;
        default:
            break;
    }
}

// The private DICT operators that take one operand.
void setPrivateScalar(CffPrivateDict& d, int32_t op, const CffOperand& o, int64_t offset) {
    const double v = o.value;
    switch (op) {
        case 10:
            d.stdHW = v, d.hasStdHW = true;
            break;
        case 11:
            d.stdVW = v, d.hasStdVW = true;
            break;
        case op12(9):
            d.blueScale = v;
            break;
        case op12(10):
            d.blueShift = saturateToInt32(v);
            break;
        case op12(11):
            d.blueFuzz = saturateToInt32(v);
            break;
        case op12(14):
            d.forceBold = v != 0, d.hasForceBold = true;
            break;
        case op12(15):
            d.forceBoldThreshold = v;
            break;
        case op12(17):
            d.languageGroup = saturateToInt32(v);
            break;
        case op12(18):
            d.expansionFactor = v;
            break;
        case op12(19):
            d.initialRandomSeed = saturateToInt32(v);
            break;
        case 19:
            // Subrs is relative to the private DICT, so it is stored as a position in the data: a
            // private DICT at 5000 with Subrs 300 gives 5300.
            d.subrsOffset = offset + saturateToInt32(v);
            break;
        case 20:
            // Whether the width was written as a real is kept alongside it.
            d.defaultWidthX = v, d.defaultWidthXIsReal = o.isReal;
            break;
        case 21:
            d.nominalWidthX = v, d.nominalWidthXIsReal = o.isReal;
            break;
        default:
            break;
    }
}

// What topOperandCount gives, besides a fixed count of operands.
constexpr int32_t kOneOrMore = 0;  // XUID, BaseFontBlend
constexpr int32_t kPrivate = -1;   // an operator of the Private DICT: not checked here
constexpr int32_t kReserved = -2;  // a byte or escape that no DICT defines

// The number of operands a Top DICT operator takes.
int32_t topOperandCount(int32_t op) {
    // One-byte operators: 5 takes 4 operands, 18 takes 2, and 0-4, 13 and 15-17 take one; 14 takes
    // one or more; others up to 21 belong to the private DICT, and the rest, such as 22, are
    // reserved.
    if (op < 256) {
        if (op == 5) return 4;
        if (op == 14) return kOneOrMore;
        if (op == 18) return 2;
        if (op <= 4 || op == 13 || (op >= 15 && op <= 17)) return 1;
        return op <= 21 ? kPrivate : kReserved;
    }
    // Escaped operators by second byte: 7 takes 6 operands, 30 takes 3, 23 one or more, and 0-8,
    // 20-22 and 31-38 one. 9-19 are private DICT operators and all others are reserved, so
    // op12(39) marks the Top DICT damaged.
    const int32_t b = op & 0xFF;
    if (b == 7) return 6;
    if (b == 23) return kOneOrMore;
    if (b == 30) return 3;
    if (b <= 8 || (b >= 20 && b <= 22) || (b >= 31 && b <= 38)) return 1;
    return b >= 9 && b <= 19 ? kPrivate : kReserved;
}

}  // namespace

template <typename Apply>
void CffParser::walkDict(int64_t pos, int64_t end, Apply apply) {
    // The stack is cleared before the walk, after each operator and on exit, so each operator sees
    // only its own operands and readOperand callers start empty.
    nOperands = 0;
    while (ok && pos < end) {
        CffOperand o;
        // DICT mode, so 29 and 30 decode as numbers.
        pos = decodeToken(pos, false, &o, &ok);
        if (!ok) return;
        if (o.isNumber) {
            pushOperand(o);
            continue;
        }
        // apply returning false stops the walk; operands left without an operator at the end are
        // discarded.
        if (!apply(static_cast<int32_t>(o.value))) break;
        nOperands = 0;
    }
    nOperands = 0;
}

void CffParser::readTopDict() {
    int64_t pos = 0, len = 0;
    // Only the first Top DICT is read; a missing one clears ok and the parse fails.
    if (!indexEntry(topDictIndex, 0, &pos, &len)) return;
    walkDict(pos, pos + len, [this](int32_t op) {
        // The first operator decides the synthetic test in parse and the ROS-first rule below.
        if (topDict.firstOperator < 0) topDict.firstOperator = op;
        checkTopOperator(op);
        applyTopOperator(op);
        return true;
    });
    // A CID-keyed program whose first operator is not ROS still parses but is marked damaged.
    if (topDict.cidOperators && topDict.firstOperator != op12(30)) topDict.wellFormed = false;
}

void CffParser::checkTopOperator(int32_t op) {
    // These mark the program CID-keyed wherever they appear, even with wrong operand counts.
    if (op == op12(30) || op == op12(36) || op == op12(37)) topDict.cidOperators = true;
    // Private DICT operators are not checked here. Operator 5 with 3 operands, for example, clears
    // wellFormed, and applyTopOperator then ignores it.
    const int32_t wanted = topOperandCount(op);
    if (wanted == kReserved || (wanted == kOneOrMore && nOperands == 0) ||
        (wanted > 0 && nOperands != wanted))
        topDict.wellFormed = false;
}

void CffParser::applyTopOperator(int32_t op) {
    CffTopDict& t = topDict;
    const int32_t n = nOperands;
    auto num = [this](int32_t i) { return operands[static_cast<size_t>(i)].value; };
    auto integer = [&](int32_t i) { return saturateToInt32(num(i)); };
    // Operators given too few operands are skipped, except Private, whose missing location fails
    // the parse.
    if (op == op12(7)) {
        if (n < 6) return;
        for (int i = 0; i < 6; ++i) t.fontMatrix[i] = num(i);
        t.hasFontMatrix = true;
    } else if (op == 5) {
        if (n < 4) return;
        for (int i = 0; i < 4; ++i) t.fontBBox[i] = num(i);
    } else if (op == 18) {
        if (n < 2) {
            ok = false;  // a Private entry that cannot be located
            return;
        }
        t.privateSize = integer(0);
        t.privateOffset = integer(1);
    } else if (op == op12(30)) {
        if (n < 3) return;
        t.registry = integer(0), t.ordering = integer(1), t.supplement = integer(2);
    } else if (n >= 1) {
        setTopScalar(t, op, num(0));
    }
}

bool CffParser::readFontDicts() {
    // fdPrivate ends up with one entry per font DICT, in FDArray order, so fdIndex values index it
    // directly.
    fdPrivate.clear();
    if (!isCidKeyed()) {
        // A name-keyed program has one private DICT, from the Top DICT's Private entry; without
        // one, offset and size 0 give defaults.
        fdPrivate.push_back(privateDictFor(topDict.privateOffset, topDict.privateSize, nullptr));
        return ok;
    }
    if (topDict.fdArrayOffset == 0) {
        // A CID-keyed program without FDArray gets a single default private DICT.
        fdPrivate.push_back(privateDictFor(0, 0, nullptr));
        return ok;
    }
    CffIndex fdArray;
    if (!readIndex(topDict.fdArrayOffset, &fdArray)) return false;
    for (int32_t i = 0; i < fdArray.count && ok; ++i) {
        int64_t pos = 0, len = 0;
        // A failing entry clears ok, which ends the loop and fails the parse.
        if (indexEntry(fdArray, i, &pos, &len)) readFontDict(pos, len);
    }
    return ok;
}

void CffParser::readFontDict(int64_t pos, int64_t len) {
    double matrix[6];
    bool hasMatrix = false, hasPrivate = false;
    int64_t size = 0, offset = 0;
    // A matrix operator with fewer than 6 operands is ignored; the walk stops at Private, so
    // nothing after it in the font DICT is seen.
    walkDict(pos, pos + len, [&](int32_t op) {
        if (op == op12(7) && nOperands >= 6) {
            for (int i = 0; i < 6; ++i) matrix[i] = operands[static_cast<size_t>(i)].value;
            hasMatrix = true;
        } else if (op == 18) {
            if (nOperands < 2) {
                ok = false;
            } else {
                size = saturateToInt32(operands[0].value);
                offset = saturateToInt32(operands[1].value);
                hasPrivate = true;
            }
            return false;
        }
        return true;
    });
    if (!ok) return;
    // A font DICT without Private gets a default private DICT.
    if (!hasPrivate) size = offset = 0;
    fdPrivate.push_back(privateDictFor(offset, size, hasMatrix ? matrix : nullptr));
}

uint32_t CffParser::privateDictFor(int64_t offset, int64_t size, const double* matrix) {
    std::array<double, 6> m = {};
    if (matrix != nullptr) std::copy_n(matrix, 6, m.begin());
    // Ids are shared only by font DICTs naming the same private range with the same matrix or with
    // none; the flag keeps an absent matrix apart from a given one.
    const auto key = std::make_tuple(offset, size, matrix != nullptr, m);
    const auto found = privateIds.find(key);
    if (found != privateIds.end()) return found->second;
    // Parsing is cached by range alone, so font DICTs that share a private DICT but differ in
    // matrix read its bytes once.
    auto parsed = parsedPrivate.find({offset, size});
    if (parsed == parsedPrivate.end()) {
        CffPrivateDict d;
        // A range outside the data fails the parse; an offset or size of 0 means no private DICT.
        if (offset != 0 && size != 0 && !regionOk(offset, size)) ok = false;
        // Each distinct private DICT is read once, and all of them together read no more
        // bytes than the program holds.
        if (size > 0 && size <= int64_t{length()} - privateBytesParsed) {
            privateBytesParsed += size;
            readPrivateDict(offset, size, &d);
        }
        parsed = parsedPrivate.emplace(std::make_pair(offset, size), d).first;
    }
    // Each id holds its own copy, with the font DICT's matrix laid over the cached values.
    CffPrivateDict d = parsed->second;
    if (matrix != nullptr) {
        std::copy_n(matrix, 6, d.fontMatrix);
        d.hasFontMatrix = true;
    }
    privateDicts.push_back(d);
    const uint32_t id = static_cast<uint32_t>(privateDicts.size() - 1);
    privateIds.emplace(key, id);
    return id;
}

void CffParser::readPrivateDict(int64_t offset, int64_t size, CffPrivateDict* out) {
    *out = CffPrivateDict();
    // Defaults stand for an absent or out-of-range private DICT.
    if (offset == 0 || size == 0 || !regionOk(offset, size)) return;
    walkDict(offset, offset + size, [&](int32_t op) {
        applyPrivateOperator(op, offset, out);
        return true;
    });
}

void CffParser::applyPrivateOperator(int32_t op, int64_t offset, CffPrivateDict* d) {
    switch (op) {
        case 6:
            // Delta lists are capped at 14, 10, 14, 10, 12 and 12 values; further operands are
            // dropped.
            d->nBlueValues = readDeltas(*this, d->blueValues, 14, toInt);
            return;
        case 7:
            d->nOtherBlues = readDeltas(*this, d->otherBlues, 10, toInt);
            return;
        case 8:
            d->nFamilyBlues = readDeltas(*this, d->familyBlues, 14, toInt);
            return;
        case 9:
            d->nFamilyOtherBlues = readDeltas(*this, d->familyOtherBlues, 10, toInt);
            return;
        case op12(12):
            d->nStemSnapH = readDeltas(*this, d->stemSnapH, 12, asDouble);
            return;
        case op12(13):
            d->nStemSnapV = readDeltas(*this, d->stemSnapV, 12, asDouble);
            return;
        default:
            break;
    }
    // Other operators take their first operand; offset lets Subrs become a position in the data.
    if (nOperands >= 1) setPrivateScalar(*d, op, operands[0], offset);
}
