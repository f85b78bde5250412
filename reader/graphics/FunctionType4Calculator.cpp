/*
 * Compiles a PostScript calculator program into a flat vector of cells and runs it. The
 * constructor checks Range and the opening brace, then parseCalculatorCode and parseBlockOperator
 * read tokens recursively, writing through building and growing storage with reserve, which
 * charges the shared budget. Each if or ifelse becomes a three-cell header holding the operator
 * and two jumps, followed by its blocks, and each block ends in a return cell. Evaluation pushes
 * the clipped inputs onto a new stack, runs from cell 0 and pops n outputs clipped to Range,
 * caching the last point.
 */
#include "reader/graphics/FunctionType4Calculator.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "reader/ByteString.h"
#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfObject.h"
#include "reader/Stream.h"
#include "reader/graphics/CalculatorStack.h"
#include "reader/graphics/Color.h"

// Must stay in strcmp order for the binary search in lookupOperator; opcodes 40 to 42 follow the
// table and stand for if, ifelse and return.
const char* const kCalculatorOperatorNames[40] = {
    "abs",   "add",   "and",  "atan", "bitshift", "ceiling", "copy",     "cos", "cvi",  "cvr",
    "div",   "dup",   "eq",   "exch", "exp",      "false",   "floor",    "ge",  "gt",   "idiv",
    "index", "le",    "ln",   "log",  "lt",       "mod",     "mul",      "ne",  "neg",  "not",
    "or",    "pop",   "roll", "round", "sin",     "sqrt",    "sub",      "true", "truncate",
    "xor"};

namespace {


constexpr size_t kMaxTokenLength = 256;

void syntaxError(const char* msg) { reportError(ErrorCategory::SyntaxError, -1, msg); }

bool differs(double a, double b) { return a < b || a > b; }


// NUL, tab, line feed, form feed, carriage return and space.
bool isSpace(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// Any token that starts with a digit, '.' or '-' is read as a number; '+' does not start one.
bool isNumberChar(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool isAlnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decimal conversion of a number token in the C locale; an unusable token gives 0. An
// integer beyond the 32-bit range becomes a Real, as PostScript makes it.
CalculatorCell numberCell(const std::string& tok) {
    CalculatorCell cell;
    const char* b = tok.data();
    const char* e = b + tok.size();
    // Without a '.', a token that fits in 32 bits becomes an Int: "12" gives Int 12, and
    // "3000000000" gives a Real. A lone "-" parses no digits and yields Int 0.
    if (tok.find('.') == std::string::npos) {
        int64_t v = 0;
        auto res = std::from_chars(b, e, v);
        if (res.ec != std::errc::result_out_of_range && v >= INT32_MIN && v <= INT32_MAX) {
            cell.kind = CalculatorCell::Kind::Int;
            cell.i = static_cast<int32_t>(v);
            return cell;
        }
    }
    cell.kind = CalculatorCell::Kind::Real;
    cell.r = 0;
    std::from_chars(b, e, cell.r);
    return cell;
}

int32_t lookupOperator(const std::string& name) {
    // Searches indexes 0 to 39 of the sorted table; -1 means the name is not an operator there,
    // and that includes if and ifelse.
    int lo = 0, hi = 39;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = std::strcmp(name.c_str(), kCalculatorOperatorNames[mid]);
        if (cmp == 0) return mid;
        if (cmp < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

}  // namespace

FunctionType4Calculator::FunctionType4Calculator(const PdfObject& funcObj, const PdfDict* dict,
                                                 FunctionBudget* budget) {
    if (!readDomainAndRange(dict)) return;
    if (!rangePresent) {
        syntaxError("Type 4 function is missing range");
        return;
    }
    if (!funcObj.isStream()) {
        syntaxError("Type 4 function isn't a stream");
        return;
    }
    Stream* s = funcObj.getStream();
    s->restart();
    std::string tok;
    // The program must open with '{'; anything else fails before any code is built.
    if (!readCalculatorToken(s, &tok) || tok != "{") {
        syntaxError("Expected '{' at start of PostScript function");
        s->finish();
        return;
    }
    auto code = std::make_shared<std::vector<CalculatorCell>>();
    // reserve and setCell reach the code and the budget through these members, which are set only
    // while parsing.
    building = code.get();
    buildBudget = budget;
    int32_t pos = 0;
    // Starts at cell 0 with nesting 1; the matching '}' writes the final return cell.
    bool ok = parseCalculatorCode(s, &pos, 1);
    building = nullptr;
    buildBudget = nullptr;
    s->finish();
    if (!ok) return;
    cells = std::move(code);
    valid = true;
}

const std::vector<CalculatorCell>& FunctionType4Calculator::code() const {
    static const std::vector<CalculatorCell> kNoCode;
    return cells ? *cells : kNoCode;
}

bool FunctionType4Calculator::readCalculatorToken(Stream* s, std::string* token) {
    token->clear();
    int c;
    for (;;) {
        c = s->readByte();
        if (c < 0) return false;
        // A comment runs to the end of the line; the line break itself is left to be skipped as
        // space.
        if (c == '%') {
            while ((c = s->peekByte()) >= 0 && c != '\r' && c != '\n') s->readByte();
        } else if (!isSpace(c)) {
            break;
        }
    }
    token->push_back(static_cast<char>(c));
    // Braces are one-character tokens; any other token runs on over number characters or over
    // letters and digits, chosen by its first character.
    if (c == '{' || c == '}') return true;
    bool number = isNumberChar(c);
    // An over-long token is consumed whole but given as empty, which no caller accepts.
    while ((c = s->peekByte()) >= 0 && (number ? isNumberChar(c) : isAlnum(c))) {
        s->readByte();
        if (token->size() <= kMaxTokenLength) token->push_back(static_cast<char>(c));
    }
    // Appending stops once the token holds 257 characters, so the token never grows past that
    // before it is cleared.
    if (token->size() > kMaxTokenLength) token->clear();
    return true;
}

bool FunctionType4Calculator::nextToken(Stream* s, std::string* token) {
    if (!readCalculatorToken(s, token)) {
        syntaxError("Unexpected end of PostScript function stream");
        return false;
    }
    if (token->empty()) {
        syntaxError("Token too long in PostScript function");
        return false;
    }
    return true;
}

// Makes sure cell pos exists, growing by 64 cells within the build budget.
bool FunctionType4Calculator::reserve(int32_t pos) {
    // Grows in 64-cell steps, each charged as 64 code cells; filler cells are Jump 0 until setCell
    // or a number overwrites them.
    while (static_cast<size_t>(pos) >= building->size()) {
        buildBudget->codeCells -= 64;
        if (buildBudget->codeCells < 0) {
            syntaxError("PostScript function is too large");
            return false;
        }
        CalculatorCell empty;
        empty.kind = CalculatorCell::Kind::Jump;
        empty.i = 0;
        building->resize(building->size() + 64, empty);
    }
    return true;
}

void FunctionType4Calculator::setCell(int32_t pos, CalculatorCell::Kind kind, int32_t value) {
    (*building)[static_cast<size_t>(pos)].kind = kind;
    (*building)[static_cast<size_t>(pos)].i = value;
}

bool FunctionType4Calculator::parseCalculatorCode(Stream* s, int32_t* pos, int nesting) {
    std::string tok;
    for (;;) {
        if (!nextToken(s, &tok)) return false;
        if (isNumberChar(static_cast<unsigned char>(tok[0]))) {
            if (!reserve(*pos)) return false;
            (*building)[static_cast<size_t>((*pos)++)] = numberCell(tok);
        } else if (tok == "{") {
            if (!parseBlockOperator(s, pos, nesting)) return false;
        } else if (tok == "}") {
            if (!reserve(*pos)) return false;
            setCell((*pos)++, CalculatorCell::Kind::Operator, kOpReturn);
            return true;
        } else {
            // An unknown name fails the whole parse; a bare if or ifelse lands here too, since
            // only parseBlockOperator accepts them after a block.
            int32_t op = lookupOperator(tok);
            if (op < 0) {
                ByteString name(tok.data(), static_cast<int32_t>(tok.size()));
                reportError(ErrorCategory::SyntaxError, -1,
                            "Unknown operator '{0:t}' in PostScript function", &name);
                return false;
            }
            if (!reserve(*pos)) return false;
            setCell((*pos)++, CalculatorCell::Kind::Operator, op);
        }
    }
}

// After a "{": one or two blocks and their if or ifelse, laid out as
// [op] [jump to second block] [jump past the construct] first block, second block.
bool FunctionType4Calculator::parseBlockOperator(Stream* s, int32_t* pos, int nesting) {
    if (nesting >= kMaxNesting) {
        syntaxError("PostScript function nested too deeply");
        return false;
    }
    int32_t p = *pos;
    // Reserves the three header cells p to p + 2; the first block starts right after them.
    if (!reserve(p + 2)) return false;
    *pos = p + 3;
    if (!parseCalculatorCode(s, pos, nesting + 1)) return false;
    std::string tok;
    if (!nextToken(s, &tok)) return false;
    int32_t elsePos = -1;
    if (tok == "{") {
        elsePos = *pos;
        if (!parseCalculatorCode(s, pos, nesting + 1) || !nextToken(s, &tok)) return false;
    }
    bool isIf = tok == "if", isIfElse = tok == "ifelse";
    if (isIf && elsePos >= 0) {
        syntaxError("Got 'if' operator with two blocks in PostScript function");
        return false;
    }
    if (isIfElse && elsePos < 0) {
        syntaxError("Got 'ifelse' operator with one block in PostScript function");
        return false;
    }
    if (!isIf && !isIfElse) {
        syntaxError("Expected if/ifelse operator in PostScript function");
        return false;
    }
    // Example: "{ 1 } if" at p = 0 gives cell 0 if, cell 2 a jump to 5, cell 3 Int 1 and cell 4
    // return. Cell p + 1 is written only for ifelse; for if it keeps its filler.
    setCell(p, CalculatorCell::Kind::Operator, isIf ? kOpIf : kOpIfElse);
    if (isIfElse) setCell(p + 1, CalculatorCell::Kind::Jump, elsePos);
    setCell(p + 2, CalculatorCell::Kind::Jump, *pos);
    return true;
}

void FunctionType4Calculator::evaluate(const double* in, double* out) const {
    bool hit = cacheValid;
    for (int i = 0; i < m && hit; ++i) hit = !differs(in[i], cacheIn[i]);
    if (hit) {
        for (int j = 0; j < n; ++j) out[j] = cacheOut[j];
        return;
    }
    CalculatorStack stack;
    for (int i = 0; i < m; ++i) stack.pushReal(clipToInterval(in[i], domain[i][0], domain[i][1]));
    runCalculatorCode(&stack, 0, 0);
    // Outputs pop from the top of the stack, so the last value pushed becomes out[n - 1].
    for (int j = n - 1; j >= 0; --j)
        out[j] = clipToInterval(stack.popNumber(), range[j][0], range[j][1]);
    for (int i = 0; i < m; ++i) cacheIn[i] = in[i];
    for (int j = 0; j < n; ++j) cacheOut[j] = out[j];
    cacheValid = true;
}

// Code has no loops, so every cell runs at most once per call; block nesting was bounded by
// the parser, which bounds this recursion.
void FunctionType4Calculator::runCalculatorCode(CalculatorStack* stack, int32_t start,
                                                int nesting) const {
    const std::vector<CalculatorCell>& code = this->code();
    size_t i = static_cast<size_t>(start);
    // The nesting test stops any run deeper than the parser allows.
    while (i < code.size() && nesting <= kMaxNesting) {
        const CalculatorCell& c = code[i];
        if (c.kind == CalculatorCell::Kind::Int) {
            stack->pushInt(c.i);
        } else if (c.kind == CalculatorCell::Kind::Real) {
            stack->pushReal(c.r);
        } else if (c.kind != CalculatorCell::Kind::Operator) {
            syntaxError("Internal: bad object in PostScript function code");
            return;
        } else if (c.i == kOpReturn) {
            return;
        } else if (c.i == kOpIf || c.i == kOpIfElse) {
            bool b = stack->popBool();
            // The first block starts just after the header, and the second where cell i + 1
            // points. Either way, execution then resumes at the target in cell i + 2, past both
            // blocks.
            if (b) runCalculatorCode(stack, static_cast<int32_t>(i + 3), nesting + 1);
            else if (c.i == kOpIfElse) runCalculatorCode(stack, code[i + 1].i, nesting + 1);
            i = static_cast<size_t>(code[i + 2].i);
            continue;
        } else if (c.i < kOpIf) {
            runOperator(stack, c.i);
        }
        ++i;
    }
}
