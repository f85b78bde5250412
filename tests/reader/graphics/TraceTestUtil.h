// Small helpers of the operator-family trace tests.
#pragma once

#include <string>

namespace gfxtest {

// How often what occurs in text.
inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// A stream object's text with its Length.
inline std::string streamObj(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

}  // namespace gfxtest
