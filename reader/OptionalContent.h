// A document's optional-content groups, their default states and the display order, read
// from the catalog's OCProperties at open. Nothing here fails the document.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "reader/OCDisplayNode.h"
#include "reader/OptionalContentGroup.h"
#include "reader/PdfObject.h"

class PdfDocument;
class XrefTable;

enum class OCPolicy : int { AllOn = 1, AnyOn = 2, AnyOff = 3, AllOff = 4 };

class OptionalContent {
public:
    // Depth limit of visibility expressions; both the display order and each visibility test
    // also stop after kNodeBudget visited nodes.
    static constexpr int kMaxExprDepth = 50;
    static constexpr int64_t kNodeBudget = 100000;

    explicit OptionalContent(PdfDocument* doc);
    // The same from an OCProperties object (for tests and the fuzz target).
    OptionalContent(const PdfObject& ocProperties, XrefTable* xref);
    ~OptionalContent();

    OptionalContentGroup* findGroup(ObjectRef ref) const;
    // 1 when obj is a group reference or a membership dictionary (visible set), else 0.
    int isVisible(const PdfObject& obj, bool* visible);
    bool evalVisibilityExpr(const PdfObject& expr, int depth);

    const std::vector<std::unique_ptr<OptionalContentGroup>>& groups() const { return groups_; }

    // obj resolved (a reference is fetched once per top-level evaluation and then reused, so
    // that structures reusing one object cost no file reads); the result is borrowed.
    const PdfObject& resolveCached(const PdfObject& obj);
    const OCDisplayNode* displayRoot() const { return displayRoot_.get(); }

private:
    void read(const PdfObject& ocProperties);
    void readDefaultConfig(const PdfDict* config);
    bool policyVisible(OCPolicy policy, const PdfDict* ocmd);
    bool evalExpr(const PdfObject& expr, int depth, int64_t* budget);
    void clearCache();

    XrefTable* xref_;
    std::vector<std::unique_ptr<OptionalContentGroup>> groups_;
    std::unique_ptr<OCDisplayNode> displayRoot_;
    std::unordered_map<uint64_t, PdfObject> resolved_;
};
