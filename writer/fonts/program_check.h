// Font programs read before they are embedded: a program that the reader's parsers cannot read,
// or whose structure is broken so that a viewer could not load it, is refused instead of being
// written.
#pragma once

#include <cstdint>

struct PwType1Program;

// A Type 1 program in its three sections: the clear text begins as a Type 1 font does
// ("%!PS-AdobeFont" or "%!FontType"), the reader's Type 1 parser finds its font name, its
// strings, procedures, arrays and dictionaries are balanced, its /FontBBox and /FontMatrix
// hold numbers and it ends with "currentfile eexec"; the encrypted part decrypts to text in
// which /Private and /CharStrings occur, every "n RD" binary entry (under whatever names the
// program gives the RD procedure) lies inside the part, and "closefile" ends it.
bool pw_type1_program_readable(const PwType1Program& program);

// What CFF data is, as far as the reader's CFF parser reads it: a program it cannot read, whose
// header is not that of CFF version 1 or whose Top DICT is malformed (a reserved operator, an
// operator with the wrong number of operands, ROS not first in a CID-keyed program), a
// name-keyed or a CID-keyed one (ROS, FDArray or FDSelect in the Top DICT).
enum class PwCffKind { Unreadable, NameKeyed, CidKeyed };
PwCffKind pw_cff_kind(const uint8_t* data, uint64_t size);
