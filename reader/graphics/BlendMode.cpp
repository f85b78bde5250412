/*
 * Maps blend-mode names from graphics-state objects to BlendMode values. A single Name is looked
 * up directly, while an Array is scanned for its first known name, with Normal as the fallback.
 */
#include "reader/graphics/BlendMode.h"

#include <cstring>

#include "reader/PdfArray.h"
#include "reader/PdfObject.h"

const BlendModeName kBlendModeNames[17] = {
    {"Normal", BlendMode::Normal},         {"Compatible", BlendMode::Normal},
    {"Multiply", BlendMode::Multiply},     {"Screen", BlendMode::Screen},
    {"Overlay", BlendMode::Overlay},       {"Darken", BlendMode::Darken},
    {"Lighten", BlendMode::Lighten},       {"ColorDodge", BlendMode::ColorDodge},
    {"ColorBurn", BlendMode::ColorBurn},   {"HardLight", BlendMode::HardLight},
    {"SoftLight", BlendMode::SoftLight},   {"Difference", BlendMode::Difference},
    {"Exclusion", BlendMode::Exclusion},   {"Hue", BlendMode::Hue},
    {"Saturation", BlendMode::Saturation}, {"Color", BlendMode::Color},
    {"Luminosity", BlendMode::Luminosity},
};

namespace {

// Linear scan of all 17 rows; the first match wins, and out is written only on success.
bool findBlendName(const char* name, BlendMode* out) {
    for (const BlendModeName& row : kBlendModeNames) {
        if (std::strcmp(row.name, name) == 0) {
            *out = row.mode;
            return true;
        }
    }
    return false;
}

}  // namespace

bool blendModeFromObject(const PdfObject& obj, BlendMode* out) {
    if (obj.isName()) return findBlendName(obj.getName(), out);
    if (!obj.isArray()) return false;
    const PdfArray* arr = obj.getArray();
    for (int32_t i = 0; i < arr->length(); ++i) {
        ScopedObject elem;
        arr->get(i, elem.get());
        // One non-Name element rejects the whole array, even if a known name follows it.
        if (!elem->isName()) return false;
        if (findBlendName(elem->getName(), out)) return true;
    }
    *out = BlendMode::Normal;
    return true;
}
