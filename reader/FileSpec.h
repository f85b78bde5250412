// File specifications of links and actions.
#pragma once

#include <memory>

#include "reader/ByteString.h"

class PdfObject;

// The path named by a file reference (a string, or a dictionary's DOS or F string) in this
// system's form: "/" separators, a backslash before "/" removed. Null for anything else.
// The path is data only; nothing opens it.
std::unique_ptr<ByteString> fileSpecToPath(const PdfObject& fileSpec);
