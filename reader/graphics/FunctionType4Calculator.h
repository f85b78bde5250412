// A PostScript calculator function (FunctionType 4): a small PostScript program, parsed once
// into code cells and run on every evaluation over a fresh operand stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/graphics/PdfFunction.h"

class CalculatorStack;
class Stream;

// One cell of compiled calculator code.
struct CalculatorCell {
    enum class Kind : int32_t { Int = 1, Real = 2, Operator = 3, Jump = 4 };
    Kind kind;
    union {
        int32_t i;   // Int value, opcode or cell index
        double r;    // Real value
    };
};

// The 40 operator names in sorted order: opcode = position.
extern const char* const kCalculatorOperatorNames[40];

class FunctionType4Calculator : public PdfFunction {
public:
    static constexpr int32_t kOpIf = 40;
    static constexpr int32_t kOpIfElse = 41;
    static constexpr int32_t kOpReturn = 42;
    static constexpr int kMaxNesting = 100;  // nested { } blocks

    // funcObj must be a stream for success; dict is its dictionary. Draws on budget.
    FunctionType4Calculator(const PdfObject& funcObj, const PdfDict* dict,
                            FunctionBudget* budget);

    PdfFunction* clone() const override { return new FunctionType4Calculator(*this); }
    int functionType() const override { return 4; }
    void evaluate(const double* in, double* out) const override;
    bool isValid() const override { return valid; }

    // The compiled program (empty for an invalid function).
    const std::vector<CalculatorCell>& code() const;

private:
    // The next token of the program, false at the end of the stream.
    static bool readCalculatorToken(Stream* s, std::string* token);
    // Parses up to the closing "}" of the block starting at *pos; *pos ends after it.
    bool parseCalculatorCode(Stream* s, int32_t* pos, int nesting);
    bool parseBlockOperator(Stream* s, int32_t* pos, int nesting);
    void runCalculatorCode(CalculatorStack* stack, int32_t start, int nesting) const;
    void runOperator(CalculatorStack* stack, int32_t op) const;
    void setCell(int32_t pos, CalculatorCell::Kind kind, int32_t value);
    bool reserve(int32_t pos);

    // The compiled program, shared by clones.
    std::shared_ptr<const std::vector<CalculatorCell>> cells;
    // Only during construction: the code being compiled and the budget it draws on.
    std::vector<CalculatorCell>* building = nullptr;
    FunctionBudget* buildBudget = nullptr;
    mutable double cacheIn[kMaxInputs] = {};
    mutable double cacheOut[kMaxOutputs] = {};
    mutable bool cacheValid = false;
    bool valid = false;
};
