/*
 * Builds one optional-content group from its group dictionary. Name is required and is decoded as
 * a text string, while the optional Usage dictionary supplies the view and print states. The group
 * starts on until the default configuration switches it off.
 */
#include "reader/OptionalContentGroup.h"

#include "reader/ByteString.h"
#include "reader/Diagnostics.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocEncoding.h"

namespace {
OCUsageState usageState(const PdfDict* usage, const char* category, const char* key) {
    ScopedObject sub, state;
    if (!usage->find(category, sub.get())->isDict()) return OCUsageState::Unset;
    if (!sub->getDict()->find(key, state.get())->isName()) return OCUsageState::Unset;
    // Any name other than ON reads as Off; a missing category dictionary or a missing name gives
    // Unset.
    return state->isName("ON") ? OCUsageState::On : OCUsageState::Off;
}
}  // namespace

std::unique_ptr<OptionalContentGroup> OptionalContentGroup::parse(ObjectRef ref,
                                                                  const PdfObject& obj) {
    ScopedObject name, usage;
    // Without a dictionary holding a Name string, no group is made and the caller skips the entry.
    if (!obj.isDict() || !obj.getDict()->find("Name", name.get())->isString()) {
        reportError(ErrorCategory::SyntaxError, -1, "Missing or invalid Name in OCG");
        return nullptr;
    }
    auto group = std::make_unique<OptionalContentGroup>();
    group->ref_ = ref;
    group->name_ = decodeTextString(name->getString()->data(),
                                    static_cast<size_t>(name->getString()->length()));
    // Without a Usage dictionary, both states stay Unset.
    if (obj.getDict()->find("Usage", usage.get())->isDict()) {
        group->viewState_ = usageState(usage->getDict(), "View", "ViewState");
        group->printState_ = usageState(usage->getDict(), "Print", "PrintState");
    }
    return group;
}
