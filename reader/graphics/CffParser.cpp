#include "reader/graphics/CffParser.h"

CffParser::CffParser(const uint8_t* data, int64_t length) : FontFileReader(data, length) {}

std::unique_ptr<CffParser> CffParser::create(const uint8_t*, int64_t) { return nullptr; }

uint32_t CffParser::charsetEntry(int32_t) const { return 0; }
uint32_t CffParser::fdIndex(int32_t) const { return 0; }
std::string CffParser::stringForSid(int32_t) const { return {}; }
int64_t CffParser::readOperand(int64_t pos, bool, bool*) { return pos + 1; }
