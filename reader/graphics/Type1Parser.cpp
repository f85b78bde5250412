#include "reader/graphics/Type1Parser.h"

Type1Parser::Type1Parser(const uint8_t* data, int64_t length) : FontFileReader(data, length) {}

std::unique_ptr<Type1Parser> Type1Parser::create(const uint8_t* data, int64_t length) {
    return std::unique_ptr<Type1Parser>(new Type1Parser(data, length));
}

const char* Type1Parser::name() { return nullptr; }
const char* const* Type1Parser::encoding() { return nullptr; }
const double* Type1Parser::fontMatrix() { return matrix; }
void Type1Parser::parseHeader() { parsed = true; }
