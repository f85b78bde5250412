#include "writer/PwDocument.h"
#include "writer/content/annotations.h"
#include "writer/content/content_module.h"
#include "writer/images/image_table.h"

// The writer modules linked into the program, in the order their hooks run. A module
// owner adds its descriptor here (see PwModule in PwDocument.h).
void pw_register_standard_modules() {
    pw_register_module(&kPwContentModule);
    pw_register_module(&kPwAnnotationModule);
    pw_register_module(&kPwImageModule);
}
