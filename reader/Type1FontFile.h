// Type 1 font files: the segments of the binary form (PFB) and the split of the clear-text
// form (PFA) into clear text, binary eexec part and trailer. Bounds-checked; the data is
// borrowed for the call only.
#pragma once

#include <cstdint>
#include <string>

// A Type 1 program as its three sections one after the other.
struct Type1Sections {
    std::string data;
    uint64_t lengths[3] = {0, 0, 0};  // clear text, binary part, trailer
};

// One PFB segment: its type (1 clear text, 2 binary, 3 end marker) and its body's place.
struct PfbSegment {
    uint8_t type = 0;
    uint64_t bodyOffset = 0;
    uint64_t bodyLength = 0;
};

class Type1FontFile {
  public:
    // The segment header at pos: 0x80, a type byte and, for types other than 3, a
    // little-endian 32-bit body length whose body lies inside the data. False otherwise.
    static bool segmentAt(const uint8_t* data, uint64_t size, uint64_t pos, PfbSegment* seg);

    // A PFB file: exactly a clear-text, a binary and a clear-text segment, then the end
    // marker 0x80 0x03. False when the file has any other shape.
    static bool splitPfb(const uint8_t* data, uint64_t size, Type1Sections* out);

    // A PFA file: the clear text, line by line (CR, LF or CR LF; each line end becomes LF), up
    // to and including the line that starts with "currentfile eexec"; then, after white space,
    // the encrypted part: hexadecimal lines decoded to bytes until a line of zeros, which
    // starts the trailer, or (when its first four bytes are not all hexadecimal digits) binary
    // bytes up to the zeros before the last "cleartomark"; the trailer's lines follow. False
    // without an eexec line or an encrypted part, when the encrypted part is not followed by
    // zeros and "cleartomark" (a cut file), and on a character in a hexadecimal part that is
    // neither a hexadecimal digit nor white space.
    static bool splitPfa(const uint8_t* data, uint64_t size, Type1Sections* out);

    // The bodies of the leading PFB segments of type 1 or 2 joined, in order; the first
    // segment that is not one of these (the end marker, a bad type, a body past the end) ends
    // the walk. False, with out untouched, when the data does not start with 0x80.
    static bool joinSegments(const uint8_t* data, uint64_t size, std::string* out);
};
