// One optional-content group (layer) with its usage states and its current state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "reader/PdfObject.h"

enum class OCUsageState : int { On = 0, Off = 1, Unset = 2 };

class OptionalContentGroup {
public:
    // The group of a group dictionary object; null (with a diagnostic) without a Name string.
    static std::unique_ptr<OptionalContentGroup> parse(ObjectRef ref, const PdfObject& obj);

    ObjectRef ref() const { return ref_; }
    const std::vector<uint32_t>& name() const { return name_; }
    OCUsageState viewState() const { return viewState_; }
    OCUsageState printState() const { return printState_; }
    bool isOn() const { return on_; }
    void setOn(bool on) { on_ = on; }

private:
    ObjectRef ref_ = {0, 0};
    std::vector<uint32_t> name_;
    OCUsageState viewState_ = OCUsageState::Unset;
    OCUsageState printState_ = OCUsageState::Unset;
    bool on_ = true;
};
