// A stitching function (FunctionType 3): one input, its domain cut by Bounds into k pieces,
// each mapped through Encode into its own sub-function.
#pragma once

#include <memory>
#include <vector>

#include "reader/graphics/PdfFunction.h"

class FunctionType3Stitching : public PdfFunction {
public:
    // dict is funcObj's dictionary; sub-functions are built at depth + 1 from budget.
    FunctionType3Stitching(const PdfObject& funcObj, const PdfDict* dict, int depth,
                           FunctionBudget* budget);
    FunctionType3Stitching(const FunctionType3Stitching& other);

    PdfFunction* clone() const override { return new FunctionType3Stitching(*this); }
    int functionType() const override { return 3; }
    void evaluate(const double* in, double* out) const override;
    bool isValid() const override { return valid; }

    int subFunctionCount() const { return static_cast<int>(funcs.size()); }
    const PdfFunction* subFunction(int i) const { return funcs[static_cast<size_t>(i)].get(); }

private:
    bool readSubFunctions(const PdfDict* dict, int depth, FunctionBudget* budget);
    bool readNumbers(const PdfDict* dict, const char* key, size_t count, double* dst,
                     const char* shapeMsg, const char* typeMsg);

    std::vector<std::unique_ptr<PdfFunction>> funcs;
    std::vector<double> bounds;  // k + 1 entries
    std::vector<double> encode;  // 2k entries
    std::vector<double> scale;   // k entries
    bool valid = false;
};
