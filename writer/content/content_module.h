// The writer module of the page content and the fonts: its hooks run when a document starts
// and ends, and around every page (see PwModule).
#pragma once

#include "writer/PwDocument.h"

extern const PwModule kPwContentModule;
