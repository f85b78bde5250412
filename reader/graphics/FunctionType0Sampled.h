// A sampled function (FunctionType 0): a table of samples over a grid of up to 16 inputs,
// interpolated multilinearly.
#pragma once

#include <memory>
#include <vector>

#include "reader/graphics/PdfFunction.h"

class FunctionType0Sampled : public PdfFunction {
public:
    static constexpr int kMaxSampledInputs = 16;

    // funcObj must be a stream for success; dict is its dictionary. Draws on budget.
    FunctionType0Sampled(const PdfObject& funcObj, const PdfDict* dict, FunctionBudget* budget);

    PdfFunction* clone() const override { return new FunctionType0Sampled(*this); }
    int functionType() const override { return 0; }
    void evaluate(const double* in, double* out) const override;
    bool isValid() const override { return valid; }

    int sampleSize(int i) const { return sizes[i]; }
    // The number of samples the grid holds (n × the product of the sizes).
    int64_t sampleCount() const { return nSamples; }
    // The stored samples (shared by clones).
    const std::vector<double>* sampleData() const { return samples.get(); }

  private:
    bool readSizes(const PdfDict* dict);
    bool readEncodeDecode(const PdfDict* dict);
    bool readSamples(const PdfObject& funcObj, int bits);
    double sampleAt(int64_t index) const;

    int32_t sizes[kMaxSampledInputs] = {};
    double encode[kMaxSampledInputs][2] = {};
    double decode[kMaxOutputs][2] = {};
    double inputMul[kMaxSampledInputs] = {};
    // 2^m entries; shared by clones.
    std::shared_ptr<const std::vector<int32_t>> cornerOffsets;
    // Scaled to 0..1; shorter when the data ended early; shared by clones.
    std::shared_ptr<const std::vector<double>> samples;
    int64_t nSamples = 0;
    mutable std::vector<double> work;  // 2^m entries of scratch space, made at first use
    mutable double cacheIn[kMaxSampledInputs] = {};
    mutable double cacheOut[kMaxOutputs] = {};
    mutable bool cacheValid = false;
    bool valid = false;
};
