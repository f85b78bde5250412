// Placeholder until the stamp lands: nothing is drawn.
#include "tool/StampText.h"

StampResult apply_text_stamp(const std::string&, const std::string&) {
    return StampResult::NothingToDo;
}
