#include "writer/PwDocument.h"
#include "writer/content/content_module.h"

// The writer modules linked into the program, in the order their hooks run. A module
// owner adds its descriptor here (see PwModule in PwDocument.h).
void pw_register_standard_modules() { pw_register_module(&kPwContentModule); }
