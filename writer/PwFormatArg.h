// One argument of the writer's formatter (writer/output_stream.h), shared with the
// diagnostic sink: an integer, a real or a text.
#pragma once

#include <cstdint>
#include <string>

struct PwFormatArg {
    enum Kind { Int, Real, Text } kind;
    int64_t i = 0;
    double d = 0;
    const char* s = nullptr;
    PwFormatArg(int v) : kind(Int), i(v) {}
    PwFormatArg(unsigned v) : kind(Int), i(v) {}
    PwFormatArg(long v) : kind(Int), i(v) {}
    PwFormatArg(long long v) : kind(Int), i(v) {}
    PwFormatArg(unsigned long v) : kind(Int), i(int64_t(v)) {}
    PwFormatArg(double v) : kind(Real), d(v) {}
    PwFormatArg(float v) : kind(Real), d(v) {}
    PwFormatArg(const char* v) : kind(Text), s(v ? v : "") {}
    PwFormatArg(const std::string& v) : kind(Text), s(v.c_str()) {}
};
