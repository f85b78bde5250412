// The embedded Type 1 or CFF program of an 8-bit font: its font name and built-in encoding.
#include "reader/BuiltinEncodings.h"
#include "reader/graphics/CffParser.h"
#include "reader/graphics/SimpleFont.h"
#include "reader/graphics/Type1Parser.h"

namespace {

// The program's name and encoding; the program's bytes stay alive while the parser reads.
struct ProgramInfo {
    const char* name = nullptr;
    const char* const* encoding = nullptr;
};

}  // namespace

bool SimpleFont::readProgramEncoding(XrefTable* xref, bool wantEncoding) {
    bool type1 = type_ == FontProgramType::Type1;
    if (!type1 && type_ != FontProgramType::Type1C) return false;
    std::vector<uint8_t> bytes;
    if (!loadEmbeddedProgram(xref, &bytes)) return false;
    std::unique_ptr<Type1Parser> t1;
    std::unique_ptr<CffParser> cff;
    ProgramInfo info;
    if (type1) {
        t1 = Type1Parser::create(bytes.data(), int64_t(bytes.size()));
        info = {t1->name(), t1->encoding()};
    } else if ((cff = CffParser::create(bytes.data(), int64_t(bytes.size())))) {
        info = {cff->name(), cff->encoding()};
    } else {
        return false;
    }
    if (info.name) embeddedName_ = std::make_unique<ByteString>(info.name);
    if (!wantEncoding || !info.encoding) return false;
    for (int code = 0; code < 256; ++code) {
        if (info.encoding[code])
            setOwnedName(code, info.encoding[code]);
        else if (!type1)
            names_[code] = kStandardEncoding[code];  // CFF: empty codes keep Standard's name
    }
    return true;
}
