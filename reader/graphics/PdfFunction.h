// A PDF function: maps m input numbers to n output numbers. Built from a dictionary, a stream
// or the name Identity by fromObject; immutable afterwards except for the one-entry evaluation
// cache of the sampled and calculator kinds (mutable, so a function is not shared between
// threads). Clones share the immutable samples and code.
#pragma once

#include <cstdint>

class GraphicsResourceCache;
class PdfDict;
class PdfObject;
class XrefTable;

// Work limits shared by one function tree while it is built (a stitching function and all its
// descendants), so that shared or self-referring sub-functions cannot multiply the work.
struct FunctionBudget {
    int64_t functions = 4096;     // functions that may still be built
    int64_t samples = 1 << 24;    // sampled-function values that may still be stored
    int64_t codeCells = 1 << 18;  // calculator code cells that may still be stored
    // The document's cache, where functions given by reference are kept, so that every tree
    // naming one shares its samples and code (null: each tree builds its own).
    GraphicsResourceCache* shared = nullptr;
    // The work counter of the content being drawn: each sampled-function value stored adds
    // one unit (null: not counted).
    int64_t* work = nullptr;
};

class PdfFunction {
public:
    static constexpr int kMaxInputs = 32;
    static constexpr int kMaxOutputs = 32;
    static constexpr int kMaxDepth = 8;

    PdfFunction() = default;
    PdfFunction(const PdfFunction&) = default;
    PdfFunction& operator=(const PdfFunction&) = delete;
    virtual ~PdfFunction() = default;

    // A new function (owned by the caller) from a dictionary, a stream or the name Identity,
    // or null after a diagnostic. Callers outside the function family pass depth 0.
    static PdfFunction* fromObject(const PdfObject& obj, int depth);
    // As above, drawing on the budget of the tree being built.
    static PdfFunction* fromObject(const PdfObject& obj, int depth, FunctionBudget* budget);
    // As above from an entry as stored (a Ref is resolved through xref). A reference is built
    // once per budget->shared cache and a clone of it is returned.
    static PdfFunction* fromStored(const PdfObject& stored, XrefTable* xref, int depth,
                                   FunctionBudget* budget);

    // An independent copy, owned by the caller; immutable samples and code are shared.
    virtual PdfFunction* clone() const = 0;
    // -1 Identity, 0 sampled, 2 exponential, 3 stitching, 4 calculator.
    virtual int functionType() const = 0;
    // Reads inputCount() values from in and writes outputCount() values to out.
    virtual void evaluate(const double* in, double* out) const = 0;
    // Whether construction succeeded.
    virtual bool isValid() const = 0;

    int inputCount() const { return m; }
    int outputCount() const { return n; }
    bool hasRange() const { return rangePresent; }
    double domainMin(int i) const { return domain[i][0]; }
    double domainMax(int i) const { return domain[i][1]; }
    double rangeMin(int i) const { return range[i][0]; }
    double rangeMax(int i) const { return range[i][1]; }

protected:
    // Reads Domain (required) and Range (optional) of dict; false after a diagnostic.
    bool readDomainAndRange(const PdfDict* dict);

    int32_t m = 0;
    int32_t n = 0;
    bool rangePresent = false;
    double domain[kMaxInputs][2] = {};
    double range[kMaxOutputs][2] = {};
};
