// Adding entries to a resource sub-dictionary (/Font, /ColorSpace, /Pattern) of an edited
// page, working on the syntax of the dictionary text rather than on substrings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "writer/syntax.h"

struct PwDocument;

// Adds the entries text to the sub-dictionary under key (e.g. "/Font") of the resource
// dictionary text ("<< ... >>"); a dictionary receives only the entries whose keys it does
// not hold yet:
// - an inline dictionary value gets the entries before its closing ">>";
// - a reference value: the referenced input object (its latest merged copy when an earlier
//   page of this update merged into it already) gets them, and is written once at the end of
//   the update by pw_write_resource_rewrites; the resource text is unchanged;
// - no such key: "key << entries >> " is inserted right after the dictionary's "<<".
// Returns 1 on success; 0 (reported, text unchanged) when the text is not a dictionary, the
// value is neither a dictionary nor a reference, or the referenced object cannot be read.
int pw_merge_resource_entries(PwDocument* doc, std::string& resources, const char* key,
                              const std::string& entries);

// Writes every rewritten resource dictionary once under its own input object number and
// generation, calling record(number, offset) for each so the update's cross-reference
// section lists it.
void pw_write_resource_rewrites(PwDocument* doc,
                                const std::function<void(int32_t, int64_t)>& record);
