// One node of the default configuration's display order: a label, a group, or both empty,
// with children.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class OptionalContent;
class OptionalContentGroup;
class PdfObject;
class XrefTable;

class OCDisplayNode {
public:
    // Orders nested deeper than this are cut as loops.
    static constexpr int kMaxDepth = 50;

    OCDisplayNode() = default;
    OCDisplayNode(std::vector<uint32_t> name, OptionalContentGroup* group)
        : name_(std::move(name)), group_(group) {}

    // The node of an Order element; null for nothing usable. budget counts down the nodes
    // that may still be visited (a DAG of reused arrays stops when it runs out).
    static std::unique_ptr<OCDisplayNode> parse(const PdfObject& obj, OptionalContent* oc,
                                                XrefTable* xref, int depth, int64_t* budget);

    const std::vector<uint32_t>& name() const { return name_; }
    OptionalContentGroup* group() const { return group_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    OCDisplayNode* childAt(int i) const { return children_[static_cast<size_t>(i)].get(); }
    void addChild(std::unique_ptr<OCDisplayNode> child);
    void addChildren(std::vector<std::unique_ptr<OCDisplayNode>> list);
    std::vector<std::unique_ptr<OCDisplayNode>> takeChildren();

private:
    std::vector<uint32_t> name_;
    OptionalContentGroup* group_ = nullptr;  // not owned
    std::vector<std::unique_ptr<OCDisplayNode>> children_;
};
