// Small helpers shared by the page-content and font modules (not a public interface).
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "writer/PwDocument.h"
#include "writer/content/PwContentState.h"
#include "writer/file_structure.h"
#include "writer/output_stream.h"

// True when the context is alive and its scope top is in the mask; a wrong scope is reported.
inline bool pw_enter(PwDocument* doc, int mask) {
    if (!pw_is_valid(doc)) return false;
    if ((pw_scope_top(doc) & mask) == 0) {
        pw_report_scope_error(doc, "");
        return false;
    }
    return true;
}

inline PwContentState& pw_cs(PwDocument* doc) { return doc->content; }
inline PwGState& pw_gs(PwDocument* doc) { return doc->content.gstate[doc->content.gstateLevel]; }
inline PwTextState& pw_ts(PwDocument* doc) { return doc->content.text[doc->content.gstateLevel]; }
inline PwColorState& pw_color(PwDocument* doc) {
    return doc->content.color[doc->content.gstateLevel];
}

// True when every value is finite; otherwise reports class 9.
inline bool pw_finite(PwDocument* doc, std::initializer_list<double> values) {
    for (double v : values) {
        if (!std::isfinite(v)) {
            pw_report_error(doc, PwErrValue);
            return false;
        }
    }
    return true;
}

// Truncates toward zero, saturating at the int32 range; NaN gives 0.
inline int32_t pw_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The document's five-letter resource-name prefix.
inline const char* pw_prefix(PwDocument* doc) { return doc->resourcePrefix; }

// The number added to every new object number (0 for a new file).
inline int32_t pw_number_base(PwDocument* doc) { return doc->edit.base; }
