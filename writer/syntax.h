// Reading PDF syntax from object texts: the writer's one scanner for dictionaries, arrays,
// strings, names, numbers and references held as text (resource and annotation merges, the
// edit path and append mode all use it).
//
// Every scan skips white space and comments, steps over literal and hex strings whole (so a
// name inside a string never counts), keeps dictionary and array nesting balanced, matches
// names whole, and ends at the keyword "stream" (stream data is never scanned). Positions
// are byte offsets into the text; npos means the text ended (or the syntax broke) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kPwSyntaxNpos = std::string::npos;
// Deeper nesting than this makes a scan fail (npos).
inline constexpr int kPwSyntaxMaxDepth = 64;

// How a key or name is compared: exactly after #xx decoding, or ignoring ASCII case.
enum class PwSyntaxMatch { Exact, IgnoreCase };

// NUL, TAB, LF, FF, CR and blank.
bool pw_syntax_is_white(unsigned char c);
// ( ) < > [ ] { } / %
bool pw_syntax_is_delim(unsigned char c);
bool pw_syntax_is_regular(unsigned char c);

// Skips white space and comments from pos.
size_t pw_syntax_skip_space(std::string_view text, size_t pos);
// The end of the run of regular characters that starts at pos.
size_t pw_syntax_token_end(std::string_view text, size_t pos);
// After the literal string that starts at pos ("("), balanced and with escapes; npos when
// the text ends first.
size_t pw_syntax_literal_end(std::string_view text, size_t pos);
// The end of the object starting at pos (after white space): a dictionary or array with
// everything nested in it, a string, a name, a number or keyword; a reference "n g R" counts
// as one object. npos when the text ends first, at "stream", or nesting passes the limit.
size_t pw_syntax_object_end(std::string_view text, size_t pos);

// A name token's text (without "/") decoded from #xx escapes.
std::string pw_syntax_decode_name(std::string_view text, size_t nameStart, size_t nameEnd);

// Scans key/value pairs from pos (inside a dictionary, after its "<<") for key (a name with
// its "/", e.g. "/Font"). On a match valuePos/valueEnd span its value and true is returned.
// closePos receives the position of the closing ">>" when the scan reached it (npos when the
// text ended without one: entries without a dictionary around them).
bool pw_syntax_find_entry(std::string_view text, size_t pos, const char* key, size_t& valuePos,
                          size_t& valueEnd, size_t& closePos,
                          PwSyntaxMatch match = PwSyntaxMatch::Exact);
// The same for the dictionary that starts at dictPos (white space, then "<<"); false when
// there is no dictionary there.
bool pw_syntax_find_key(std::string_view text, size_t dictPos, const char* key, size_t& valuePos,
                        size_t& valueEnd, size_t& closePos,
                        PwSyntaxMatch match = PwSyntaxMatch::Exact);
// The first dictionary of an object text ("N G obj << ... >> endobj", or a bare dictionary):
// the position of its "<<", npos without one before any other token.
size_t pw_syntax_object_dict(std::string_view text);
// Finds the name (without "/") anywhere in text, outside strings and comments; with depth
// above 0 only at that dictionary depth (1 = the outermost dictionary) outside arrays.
// Returns the position just after the name, or npos.
size_t pw_syntax_find_name(std::string_view text, const char* name, int depth,
                           PwSyntaxMatch match = PwSyntaxMatch::IgnoreCase);

// A number token at pos (after white space): signed, with a fraction and an exponent ("-4",
// "-10.5", ".5", "+3", "6.12e2"). False when no number stands there or its value is beyond
// the range of a double; *end receives the position after it.
bool pw_syntax_number(std::string_view text, size_t pos, double* value, size_t* end);
// An integer token at pos (after white space) within int64 range; false for anything else
// (also a real).
bool pw_syntax_integer(std::string_view text, size_t pos, int64_t* value, size_t* end);
// A reference "n g R" at pos (after white space): number 0..INT32_MAX, generation 0..65535.
// Returns the position after "R", or npos when no reference stands there.
size_t pw_syntax_reference(std::string_view text, size_t pos, int32_t* number, int32_t* generation);
