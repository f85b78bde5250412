// Reading the "quirerc" configuration file: tokenizing lines and running the 65 commands.
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"
#include "reader/FileUtil.h"
#include "platform/Platform.h"

namespace {

using Tokens = std::vector<ByteString>;

// Whitespace separates tokens; a token opening with a double or single quote runs to the next
// same quote (quotes dropped) or to the end of the line.
Tokens tokenize(const char* line)
{
    Tokens tokens;
    size_t n = std::strlen(line);
    // The line end that readFileLine keeps is cut here, so it never becomes part of the last token
    // or of an unclosed quoted token.
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    size_t i = 0;
    while (i < n) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        // A quoted token can hold spaces and can be empty: "" gives a zero-length token. Text
        // right after the closing quote starts a new token, so "a"b gives a and b.
        if (line[i] == '"' || line[i] == '\'') {
            char quote = line[i++];
            start = i;
            while (i < n && line[i] != quote)
                ++i;
            tokens.emplace_back(line + start, static_cast<int32_t>(i - start));
            // The closing quote is stepped over only when it was found; an unclosed quote has
            // already taken the rest of the line.
            if (i < n)
                ++i;
            continue;
        }
        while (i < n && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        tokens.emplace_back(line + start, static_cast<int32_t>(i - start));
    }
    return tokens;
}

// The runtime's integer conversion, saturating: leading digits after an optional sign, 0 when
// there are none.
int32_t toInt(const ByteString& s)
{
    const char* p = s.data();
    const char* end = p + s.length();
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // from_chars accepts a leading "-" but not "+", so the plus sign is skipped by hand.
    if (p < end && *p == '+')
        ++p;
    long long v = 0;
    // from_chars reads only the leading digits. "12px" gives 12 and leaves the rest unread.
    auto [ptr, ec] = std::from_chars(p, end, v);
    if (ec == std::errc::result_out_of_range)
        return (p < end && *p == '-') ? INT32_MIN : INT32_MAX;
    if (ec != std::errc())
        return 0;
    // Values that fit in long long but not in int32_t are clamped: "3000000000" gives INT32_MAX.
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Parses the longest valid prefix, so "1.2.3" gives 1.2. A leading "+", a leading space, no digits
// or a value out of range all give 0.
double toDouble(const ByteString& s)
{
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.length(), v);
    return ec == std::errc() ? v : 0;
}

// An optional "-" then characters of the allowed set only.
bool onlyChars(const ByteString& s, const char* allowed)
{
    // A lone "-" or an empty string passes, because nothing remains to be checked.
    int32_t i = s.length() > 0 && s.at(0) == '-' ? 1 : 0;
    for (; i < s.length(); ++i) {
        // strchr also matches the terminating NUL of allowed, so the extra test is what rejects a
        // NUL byte inside the token.
        if (!std::strchr(allowed, s.at(i)) || s.at(i) == 0)
            return false;
    }
    return true;
}

bool is(const ByteString& s, const char* text) { return s.compareCStr(text) == 0; }

// reportName is the name used in the error message. For the embed-font flags it drops the "Fonts"
// suffix of the command word.
struct FlagCommand {
    const char* name;
    const char* reportName;
    bool EngineConfig::*field;
};

// Each entry takes exactly "yes" or "no" as its one argument. runCommand scans the table for the
// first matching command word.
const FlagCommand kFlagCommands[] = {
    {"psCrop", "psCrop", &EngineConfig::psCrop},
    {"psExpandSmaller", "psExpandSmaller", &EngineConfig::psExpandSmaller},
    {"psShrinkLarger", "psShrinkLarger", &EngineConfig::psShrinkLarger},
    {"psCenter", "psCenter", &EngineConfig::psCenter},
    {"psDuplex", "psDuplex", &EngineConfig::psDuplex},
    {"psEmbedType1Fonts", "psEmbedType1", &EngineConfig::psEmbedType1Fonts},
    {"psEmbedTrueTypeFonts", "psEmbedTrueType", &EngineConfig::psEmbedTrueTypeFonts},
    {"psEmbedCIDPostScriptFonts", "psEmbedCIDPostScript",
     &EngineConfig::psEmbedCIDPostScriptFonts},
    {"psEmbedCIDTrueTypeFonts", "psEmbedCIDTrueType", &EngineConfig::psEmbedCIDTrueTypeFonts},
    {"psFontPassthrough", "psFontPassthrough", &EngineConfig::psFontPassthrough},
    {"psPreload", "psPreload", &EngineConfig::psPreload},
    {"psOPI", "psOPI", &EngineConfig::psOPI},
    {"psASCIIHex", "psASCIIHex", &EngineConfig::psASCIIHex},
    {"psUncompressPreloadedImages", "psUncompressPreloadedImages",
     &EngineConfig::psUncompressPreloadedImages},
    {"psRasterMono", "psRasterMono", &EngineConfig::psRasterMono},
    {"psAlwaysRasterize", "psAlwaysRasterize", &EngineConfig::psAlwaysRasterize},
    {"textPageBreaks", "textPageBreaks", &EngineConfig::textPageBreaks},
    {"textKeepTinyChars", "textKeepTinyChars", &EngineConfig::textKeepTinyChars},
    {"continuousView", "continuousView", &EngineConfig::continuousView},
    {"enableT1lib", "enableT1lib", &EngineConfig::enableT1lib},
    {"enableFreeType", "enableFreeType", &EngineConfig::enableFreeType},
    {"disableFreeTypeHinting", "disableFreeTypeHinting", &EngineConfig::disableFreeTypeHinting},
    {"antialias", "antialias", &EngineConfig::antialias},
    {"vectorAntialias", "vectorAntialias", &EngineConfig::vectorAntialias},
    {"antialiasPrinting", "antialiasPrinting", &EngineConfig::antialiasPrinting},
    {"strokeAdjust", "strokeAdjust", &EngineConfig::strokeAdjust},
    {"drawAnnotations", "drawAnnotations", &EngineConfig::drawAnnotations},
    {"overprintPreview", "overprintPreview", &EngineConfig::overprintPreview},
    {"mapNumericCharNames", "mapNumericCharNames", &EngineConfig::mapNumericCharNames},
    {"mapUnknownCharNames", "mapUnknownCharNames", &EngineConfig::mapUnknownCharNames},
    {"printCommands", "printCommands", &EngineConfig::printCommands},
    {"errQuiet", "errQuiet", &EngineConfig::errQuiet},
};

struct IntCommand {
    const char* name;
    // The argument must be digits with an optional leading "-". It is converted with toInt, so
    // very large values saturate.
    int32_t EngineConfig::*field;
};
const IntCommand kIntCommands[] = {
    {"screenSize", &EngineConfig::screenSize},
    {"screenDotRadius", &EngineConfig::screenDotRadius},
};

struct NumberCommand {
    const char* name;
    double EngineConfig::*field;
};
const NumberCommand kNumberCommands[] = {
    {"psRasterResolution", &EngineConfig::psRasterResolution},
    {"screenGamma", &EngineConfig::screenGamma},
    {"screenBlackThreshold", &EngineConfig::screenBlackThreshold},
    {"screenWhiteThreshold", &EngineConfig::screenWhiteThreshold},
    {"minLineWidth", &EngineConfig::minLineWidth},
};

struct TextCommand {
    const char* name;
    // Each accepted command replaces the stored string with a new one, which releases the one
    // stored before.
    std::unique_ptr<ByteString> EngineConfig::*field;
};
const TextCommand kTextCommands[] = {
    {"psFile", &EngineConfig::psFile},
    {"launchCommand", &EngineConfig::launchCommand},
    {"urlCommand", &EngineConfig::urlCommand},
    {"movieCommand", &EngineConfig::movieCommand},
};

// Commands whose arguments are names of one table: (command, argument count, table).
struct TableCommand {
    // tokens counts the command word too, so 3 means the command plus two arguments.
    const char* name;
    int tokens;
    TextTable EngineConfig::*table;
    // When true, the pair goes to TextTable::replace; otherwise it goes to TextTable::add.
    bool replace;
};
const TableCommand kTableCommands[] = {
    {"cidToUnicode", 3, &EngineConfig::cidToUnicodes, true},
    {"unicodeToUnicode", 3, &EngineConfig::unicodeToUnicodes, true},
    {"unicodeMap", 3, &EngineConfig::unicodeMaps, true},
    {"fontFile", 3, &EngineConfig::fontFiles, false},
    {"fontFileCC", 3, &EngineConfig::ccFontFiles, false},
    {"psResidentFont", 3, &EngineConfig::psFonts, false},
};

struct Choice {
    const char* word;
    int32_t value;
};
struct ChoiceCommand {
    const char* name;
    int32_t EngineConfig::*field;
    std::vector<Choice> choices;
};
// The word must match exactly. screenType has no word that maps to 0, and textEOL maps dos to 1.
const ChoiceCommand kChoiceCommands[] = {
    {"psLevel",
     &EngineConfig::psLevel,
     {{"level1", 0}, {"level1sep", 1}, {"level2", 2}, {"level2sep", 3}, {"level3", 4},
      {"level3Sep", 5}}},
    {"textEOL", &EngineConfig::textEOL, {{"unix", 0}, {"dos", 1}, {"mac", 2}}},
    {"screenType",
     &EngineConfig::screenType,
     {{"dispersed", 1}, {"clustered", 2}, {"stochasticClustered", 3}}},
};

std::string badCommand(const char* name)
{
    // The command name is spliced into the format text itself. The file name and line number then
    // fill placeholders 0 and 1.
    return std::string("Bad '") + name + "' config file command ({0:t}:{1:d})";
}

void reportBad(const char* name, const ByteString& fileName, int lineNo)
{
    std::string msg = badCommand(name);
    // The file name is passed by pointer for the {0:t} placeholder, and the line number fills
    // {1:d}.
    reportError(ErrorCategory::ConfigError, -1, msg.c_str(), &fileName, lineNo);
}

FILE* openRegular(const ByteString& path)
{
    // Returns null both when the platform reports no such file and when fopen fails.
    if (!platform::file_exists(path.data()))
        return nullptr;
    return openFileUtf8(path.data(), "r");
}

}  // namespace

void EngineConfig::readConfigFile(const ByteString& fileName, FILE* file)
{
    char line[512];
    // lineNo counts reads, not physical lines. A line split by the 510-byte limit shifts every
    // later reported number.
    int lineNo = 1;
    // At most 510 bytes a read: a longer physical line is parsed as several lines.
    while (readFileLine(line, sizeof line - 1, file))
        parseConfigLine(line, fileName, lineNo++);
}

void EngineConfig::parseConfigLine(const char* line, const ByteString& fileName, int lineNo)
{
    Tokens t = tokenize(line);
    // Only a first token that starts with "#" marks a comment. A later "#" is an ordinary token,
    // so "psCrop yes # note" has four tokens and is reported as bad.
    if (t.empty() || (t[0].length() > 0 && t[0].at(0) == '#'))
        return;
    runCommand(t, fileName, lineNo);
}

void EngineConfig::runCommand(const Tokens& t, const ByteString& fileName, int lineNo)
{
    // t is never empty here because parseConfigLine returns early on blank lines.
    const ByteString& cmd = t[0];
    const size_t n = t.size();
    if (is(cmd, "include"))
        return parseInclude(t, fileName, lineNo);
    if (is(cmd, "nameToUnicode"))
        return parseNameToUnicode(t, fileName, lineNo);
    // Command names are distinct, so only the first table or branch that matches a name ever acts
    // on it.
    for (const TableCommand& c : kTableCommands) {
        if (!is(cmd, c.name))
            continue;
        // A wrong count is reported and nothing is stored. For example, "fontFile Foo" has 2
        // tokens where 3 are needed.
        if (n != static_cast<size_t>(c.tokens))
            return reportBad(c.name, fileName, lineNo);
        if (c.replace)
            (this->*c.table).replace(t[1], t[2]);
        else
            (this->*c.table).add(t[1], t[2]);
        return;
    }
    if (is(cmd, "cMapDir")) {
        if (n != 3)
            return reportBad("cMapDir", fileName, lineNo);
        // Directories are grouped by collection name. Two lines naming the same collection, with
        // /a and then /b, give one entry holding [/a, /b] in file order.
        for (auto& [coll, folders] : cMapDirs) {
            if (coll.compare(t[1]) == 0)
                return folders.push_back(t[2]);
        }
        // The first line for a collection adds a new entry that holds its one directory.
        cMapDirs.push_back({t[1], {t[2]}});
        return;
    }
    if (is(cmd, "toUnicodeDir") || is(cmd, "fontDir")) {
        if (n != 2)
            return reportBad(cmd.data(), fileName, lineNo);
        (is(cmd, "fontDir") ? fontDirs : toUnicodeDirs).push_back(t[1]);
        return;
    }
    if (is(cmd, "psPaperSize"))
        return parsePaperSize(t, fileName, lineNo);
    if (is(cmd, "psImageableArea")) {
        if (n != 5)
            return reportBad("psImageableArea", fileName, lineNo);
        // The values are not checked: a non-numeric corner becomes 0 through toInt.
        psImageableLLX = toInt(t[1]);
        psImageableLLY = toInt(t[2]);
        psImageableURX = toInt(t[3]);
        psImageableURY = toInt(t[4]);
        return;
    }
    // Both 16-bit resident-font commands share one parser. The list the entry goes to and the name
    // used in messages are what differ.
    if (is(cmd, "psResidentFont16"))
        return parseResidentFont16(t, fileName, lineNo, psNamedFonts16, "psResidentFont16");
    if (is(cmd, "psResidentFontCC"))
        return parseResidentFont16(t, fileName, lineNo, psFonts16, "psResidentFontCC");
    if (is(cmd, "textEncoding"))
        return parseTextEncoding(t, fileName, lineNo);
    if (is(cmd, "initialZoom")) {
        if (n != 2)
            return reportBad("initialZoom", fileName, lineNo);
        // The zoom is kept as text with no check on its form.
        initialZoom = t[1];
        return;
    }
    for (const ChoiceCommand& c : kChoiceCommands) {
        if (!is(cmd, c.name))
            continue;
        // A wrong token count or an unknown word falls through to the report below and leaves the
        // field unchanged.
        if (n == 2) {
            for (const Choice& choice : c.choices) {
                if (is(t[1], choice.word)) {
                    this->*c.field = choice.value;
                    return;
                }
            }
        }
        return reportBad(c.name, fileName, lineNo);
    }
    if (is(cmd, "bind"))
        return parseBind(t, fileName, lineNo);
    if (is(cmd, "unbind"))
        return parseUnbind(t, fileName, lineNo);
    for (const FlagCommand& c : kFlagCommands) {
        if (!is(cmd, c.name))
            continue;
        // Any other value, or a missing or extra argument, is reported under reportName and leaves
        // the field unchanged.
        if (n == 2 && (is(t[1], "yes") || is(t[1], "no")))
            this->*c.field = is(t[1], "yes");
        else
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad '{0:s}' config file command ({1:t}:{2:d})", c.reportName, &fileName,
                        lineNo);
        return;
    }
    for (const IntCommand& c : kIntCommands) {
        if (!is(cmd, c.name))
            continue;
        // For example, "screenSize 12" stores 12, while "screenSize 1.5" is reported because "."
        // is not an allowed character.
        if (n == 2 && onlyChars(t[1], "0123456789"))
            this->*c.field = toInt(t[1]);
        else
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad '{0:s}' config file command ({1:t}:{2:d})", c.name, &fileName,
                        lineNo);
        return;
    }
    for (const NumberCommand& c : kNumberCommands) {
        if (!is(cmd, c.name))
            continue;
        // The check allows several dots, so "1.2.3" passes and stores 1.2.
        if (n == 2 && onlyChars(t[1], "0123456789."))
            this->*c.field = toDouble(t[1]);
        else
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad '{0:s}' config file command ({1:t}:{2:d})", c.name, &fileName,
                        lineNo);
        return;
    }
    for (const TextCommand& c : kTextCommands) {
        if (!is(cmd, c.name))
            continue;
        // With one argument, the value is stored as given; quotes in the file let it contain
        // spaces.
        if (n == 2)
            this->*c.field = std::make_unique<ByteString>(t[1]);
        else if (is(cmd, "psFile"))
            reportBad("psFile", fileName, lineNo);
        else
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad '{0:s}' config file command ({1:t}:{2:d})", c.name, &fileName,
                        lineNo);
        return;
    }
    // The unknown command is always reported first. The lines below add a hint only for a few
    // command words that are no longer accepted.
    reportError(ErrorCategory::ConfigError, -1, "Unknown config file command '{0:t}' ({1:t}:{2:d})",
                &cmd, &fileName, lineNo);
    if (is(cmd, "displayFontX") || is(cmd, "displayNamedCIDFontX") || is(cmd, "displayCIDFontX"))
        reportError(ErrorCategory::ConfigError, -1, "Quire no longer supports X fonts");
    else if (is(cmd, "t1libControl") || is(cmd, "freetypeControl"))
        reportError(ErrorCategory::ConfigError, -1,
                    "The t1libControl and freetypeControl options have been replaced by the "
                    "enableT1lib, enableFreeType, and antialias options");
    else if (is(cmd, "fontpath") || is(cmd, "fontmap"))
        reportError(ErrorCategory::ConfigError, -1,
                    "The config file format has changed since Quire 0.9x");
}

// Nesting is bounded: a file that includes itself stops at the depth limit.
void EngineConfig::parseInclude(const Tokens& t, const ByteString& fileName, int lineNo)
{
    if (t.size() != 2)
        return reportBad("include", fileName, lineNo);
    // At the depth limit the file is not opened. That case is reported with the same "Couldn't
    // find" message as a missing file.
    FILE* file = includeDepth_ < kMaxIncludeDepth ? openRegular(t[1]) : nullptr;
    if (!file) {
        reportError(ErrorCategory::ConfigError, -1,
                    "Couldn't find included config file: '{0:t}' ({1:t}:{2:d})", &t[1], &fileName,
                    lineNo);
        return;
    }
    // The depth is raised before the nested read so that includes inside the included file see it.
    // It is lowered once that read ends.
    ++includeDepth_;
    // The included file's own name is passed on, so its errors cite that file and its lines. A
    // relative name is opened as fopen resolves it, against the process's working directory.
    readConfigFile(t[1], file);
    --includeDepth_;
    std::fclose(file);
}

void EngineConfig::parseNameToUnicode(const Tokens& t, const ByteString& fileName, int lineNo)
{
    if (t.size() != 2)
        return reportBad("nameToUnicode", fileName, lineNo);
    // The mapping file is read here, at the point the command appears, not later.
    FILE* file = openRegular(t[1]);
    if (!file) {
        reportError(ErrorCategory::ConfigError, -1, "Couldn't open 'nameToUnicode' file '{0:t}'",
                    &t[1]);
        return;
    }
    char buf[256];
    int line = 1;
    // readFileLine reads at most 255 bytes, so a longer line is split. Each part is counted as a
    // separate line.
    for (; readFileLine(buf, sizeof buf, file); ++line) {
        char* save = nullptr;
        const char* code = strtok_r(buf, " \t\r\n", &save);
        // Only the first two whitespace-separated fields are used; anything after the name is
        // ignored.
        const char* name = code ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
        uint32_t u = 0;
        const char* end = code ? code + std::strlen(code) : nullptr;
        // A blank line has no name and is reported. The code is read as hexadecimal from its
        // leading hex digits, so "0041 A" maps A to 0x41 and "41zz A" is also accepted. A value
        // too large for uint32_t fails.
        if (!name || std::from_chars(code, end, u, 16).ec != std::errc()) {
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad line in 'nameToUnicode' file ({0:t}:{1:d})", &t[1], line);
            continue;
        }
        nameToUnicode.add(name, u);
    }
    std::fclose(file);
}

void EngineConfig::parsePaperSize(const Tokens& t, const ByteString& fileName, int lineNo)
{
    if (t.size() == 2) {
        // The one-argument form is a paper name, handled by setPaperSize.
        if (!setPaperSize(t[1].data()))
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad 'psPaperSize' config file command ({0:s}:{1:d})", fileName.data(),
                        lineNo);
        return;
    }
    if (t.size() != 3)
        return reportBad("psPaperSize", fileName, lineNo);
    psPaperWidth = toInt(t[1]);
    psPaperHeight = toInt(t[2]);
    // Setting explicit dimensions resets the imageable area to the whole page: "psPaperSize 600
    // 800" gives an area of 0 0 600 800. It overwrites any psImageableArea that came earlier.
    psImageableLLX = psImageableLLY = 0;
    psImageableURX = psPaperWidth;
    psImageableURY = psPaperHeight;
}

bool EngineConfig::setPaperSize(const char* paperName)
{
    // The names are matched with strcmp, so the case must match exactly. "match" and "original"
    // store -1 for the width, the height and the imageable upper corner.
    static const struct {
        const char* name;
        int32_t w, h;
    } kPapers[] = {{"match", -1, -1},  {"original", -1, -1}, {"letter", 612, 792},
                   {"legal", 612, 1008}, {"A4", 595, 842},   {"A3", 842, 1190},
                   {"A0", 2380, 3368},   {"A1", 1684, 2380}, {"A2", 1190, 1684},
                   {"A5", 420, 595},     {"A6", 298, 420},   {"B5", 500, 709},
                   {"ledger", 1224, 792}, {"P11x17", 792, 1224}};
    for (const auto& p : kPapers) {
        if (std::strcmp(p.name, paperName) == 0) {
            psPaperWidth = p.w;
            psPaperHeight = p.h;
            psImageableLLX = psImageableLLY = 0;
            psImageableURX = p.w;
            psImageableURY = p.h;
            return true;
        }
    }
    // An unknown name leaves every paper and imageable field unchanged.
    return false;
}

void EngineConfig::parseResidentFont16(const Tokens& t, const ByteString& fileName, int lineNo,
                                       std::vector<PsResidentFont16Entry>& list, const char* name)
{
    if (t.size() != 5)
        return reportBad(name, fileName, lineNo);
    // The writing mode must be exactly H or V; V is stored as 1 and H as 0.
    if (!is(t[2], "H") && !is(t[2], "V")) {
        // The name goes into the format text and is also passed as argument 0. This is why the
        // file and line use placeholders 1 and 2 here.
        std::string msg = std::string("Bad wMode in ") + name +
                          " config file command ({1:t}:{2:d})";
        reportError(ErrorCategory::ConfigError, -1, msg.c_str(), name, &fileName, lineNo);
        return;
    }
    // Tokens 1, 3 and 4 are stored as given. The same font name may be added more than once.
    list.push_back({t[1], is(t[2], "V") ? 1 : 0, t[3], t[4]});
}

void EngineConfig::parseTextEncoding(const Tokens& t, const ByteString& fileName, int lineNo)
{
    if (t.size() != 2) {
        reportError(ErrorCategory::ConfigError, -1,
                    "Bad 'textEncoding' config file command ({0:s}:{1:d})", fileName.data(),
                    lineNo);
        return;
    }
    // The file and line of the command that set the encoding are kept together with it; a later
    // textEncoding command replaces all three.
    textEncoding = t[1];
    textEncodingFile_ = fileName;
    textEncodingLine_ = lineNo;
}
