// Serialising reader objects back to PDF syntax: used by the page-import bridge for objects
// copied into a new file and by the edit layer for objects of an opened document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reader/PdfObject.h"

class PdfDocument;
struct PwDocument;

// Serialisation modes (the mode argument of pw_serialize_object).
enum PwSerializeMode : int {
    PwSerializeAsIs = 0,         // references written unchanged (editing an opened document)
    PwSerializeInlineArrays = -1,  // as 0; a dictionary value that refers to an array is
                                   // written as that array
    PwSerializeImport = 1,       // references renumbered through the current import source
    PwSerializeCatalog = -2,     // as 1; a top-level dictionary's /Pages entry is left out
};

// Appends obj in PDF syntax to out, every value followed by one blank. In the import modes a
// reference to an input object number outside the input's table is written as "null", every
// other one as "N 0 R" with its output number (generation 0). Strings are encrypted for the
// output stream's current object when doc encrypts. Kinds that have no syntax (Cmd, Error,
// Eof, None) are written as "null". input may be null in modes 0 (nothing is resolved).
void pw_serialize_object(PdfDocument* input, PwDocument* doc, const PdfObject& obj,
                         std::string& out, int mode);

// Appends the bytes of a name (without its slash): ASCII letters and digits as they are, every
// other byte as "#" and two lower-case hex digits; then a blank.
void pw_put_name_escaped(std::string_view name, std::string& out);

// Keeps room in a growing object text: when fewer than 32,768 bytes are free, the capacity
// becomes (length / 32,768 + 2) x 32,768.
void pw_grow_text(std::string& text);

// Appends a real number without exponent and with at least one digit after the point ("612.0",
// "0.000125", "-0.5"), then a blank: rounded to 12 decimal places where that reads back as the
// same double, else the shortest plain text that does ("0.00000000000000000001"), so that no
// value changes and no value other than zero becomes zero.
void pw_put_real(double value, std::string& out);

// Appends a string as a literal "(...)" with "(", ")" and backslash escaped and LF and CR as
// \n and \r, or, when the bytes hold a NUL, as "<hex>" with lower-case digits; then a blank.
void pw_put_string_plain(std::string_view bytes, std::string& out);
