/*
 * Builds a display tree from an optional content Order array. Each element becomes one of three
 * things: a reference to a known group, which gives a leaf; a nested array, whose first element
 * may be a label; or nothing. Both depth and a shared node budget are checked. Once the budget is
 * spent, every level stops reading, so cyclic or heavily shared arrays end quickly.
 */
#include "reader/OCDisplayNode.h"

#include "reader/ByteString.h"
#include "reader/Diagnostics.h"
#include "reader/OptionalContent.h"
#include "reader/PdfArray.h"
#include "reader/PdfDocEncoding.h"
#include "reader/PdfObject.h"

std::unique_ptr<OCDisplayNode> OCDisplayNode::parse(const PdfObject& obj, OptionalContent* oc,
                                                    XrefTable* xref, int depth, int64_t* budget) {
    // Each visit costs one unit of budget, whether or not it yields a node.
    if (depth > kMaxDepth || --*budget < 0) {
        reportError(ErrorCategory::SyntaxError, -1, "Loop detected in optional content order");
        *budget = std::min<int64_t>(*budget, 0);
        return nullptr;
    }
    if (obj.isRef()) {
        // A reference that is not a known group falls through and is resolved as an array.
        if (OptionalContentGroup* g = oc->findGroup(obj.getRef()))
            return std::make_unique<OCDisplayNode>(g->name(), g);
    }
    const PdfObject& resolved = oc->resolveCached(obj);
    if (!resolved.isArray()) return nullptr;
    const PdfArray* array = resolved.getArray();
    auto node = std::make_unique<OCDisplayNode>();
    // An empty array still gives an unnamed node with no children.
    if (array->length() == 0) return node;
    int32_t from = 0;
    const PdfObject& label = oc->resolveCached(array->at(0));
    // Only a string in the first place is a label; anything else there is parsed as a child.
    if (label.isString()) {
        node->name_ = decodeTextString(label.getString()->data(),
                                       static_cast<size_t>(label.getString()->length()));
        from = 1;
    }
    for (int32_t i = from; i < array->length() && *budget > 0; ++i) {
        std::unique_ptr<OCDisplayNode> child = parse(array->at(i), oc, xref, depth + 1, budget);
        if (!child) continue;
        // Groups, labelled nodes and the first child are added directly; an unlabelled array after
        // another child has its children merged into that child.
        if (child->group_ || !child->name_.empty() || node->children_.empty()) {
            node->addChild(std::move(child));
        } else {
            // A nested array right after a group lists that group's sub-entries.
            node->children_.back()->addChildren(child->takeChildren());
        }
    }
    return node;
}

void OCDisplayNode::addChild(std::unique_ptr<OCDisplayNode> child) {
    children_.push_back(std::move(child));
}

void OCDisplayNode::addChildren(std::vector<std::unique_ptr<OCDisplayNode>> list) {
    for (auto& c : list) children_.push_back(std::move(c));
}

std::vector<std::unique_ptr<OCDisplayNode>> OCDisplayNode::takeChildren() {
    // Leaves this node's children in a moved-from state.
    return std::move(children_);
}
