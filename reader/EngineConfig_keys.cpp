// Viewer key bindings of the configuration: the defaults, "bind", "unbind" and key parsing.
#include <cstring>

#include "reader/Diagnostics.h"
#include "reader/EngineConfig.h"

namespace {

// Modifier bits combine by OR: parseKey turns the prefixes of "ctrl-alt-x" into 2 | 4 = 6.
constexpr int32_t kShift = 1, kCtrl = 2, kAlt = 4;
// These equal the scrLockOn and scrLockOff bits of kContexts, so a default binding's context
// matches what parseKey gives for those words.
constexpr int32_t kScrLockOn = 0x100, kScrLockOff = 0x200;
// Button numbers 1..32 are added to these bases: "mousePress3" is 0x2003 and "mouseRelease1" is
// 0x2101. The press codes end at 0x2020, so they never reach the release range.
constexpr int32_t kMousePress = 0x2000, kMouseRelease = 0x2100;
// These equal the codes kNamedKeys gives "home", "end", "pgup" and "pgdn", so a "bind" of those
// names can replace a default.
constexpr int32_t kHome = 0x1006, kEnd = 0x1007, kPgUp = 0x1008, kPgDn = 0x1009;
constexpr int32_t kLeft = 0x100A, kRight = 0x100B, kUp = 0x100C, kDown = 0x100D;
constexpr int32_t kBackspace = 0x1003, kDelete = 0x1005;

// A null cmd2 means the binding has a single command.
struct DefaultBinding {
    int32_t code, mods, context;
    const char* cmd1;
    const char* cmd2;
};

// Appended in this order by addDefaultKeyBindings. A later "bind" with the same code, modifiers
// and context replaces an entry; "unbind" removes it.
const DefaultBinding kDefaultBindings[] = {
    {kMousePress + 1, 0, 0, "startSelection", nullptr},
    {kMouseRelease + 1, 0, 0, "endSelection", "followLinkNoSel"},
    {kMousePress + 2, 0, 0, "startPan", nullptr},
    {kMouseRelease + 2, 0, 0, "endPan", nullptr},
    {kMousePress + 3, 0, 0, "postPopupMenu", nullptr},
    {kMousePress + 4, 0, 0, "scrollUpPrevPage(16)", nullptr},
    {kMousePress + 5, 0, 0, "scrollDownNextPage(16)", nullptr},
    {kMousePress + 6, 0, 0, "scrollLeft(16)", nullptr},
    {kMousePress + 7, 0, 0, "scrollRight(16)", nullptr},
    {kHome, kCtrl, 0, "gotoPage(1)", nullptr},
    {kHome, 0, 0, "scrollToTopLeft", nullptr},
    {kEnd, kCtrl, 0, "gotoLastPage", nullptr},
    {kEnd, 0, 0, "scrollToBottomRight", nullptr},
    {kPgUp, 0, 0, "pageUp", nullptr},
    {kBackspace, 0, 0, "pageUp", nullptr},
    {kDelete, 0, 0, "pageUp", nullptr},
    {kPgDn, 0, 0, "pageDown", nullptr},
    {' ', 0, 0, "pageDown", nullptr},
    {kLeft, 0, 0, "scrollLeft(16)", nullptr},
    {kRight, 0, 0, "scrollRight(16)", nullptr},
    {kUp, 0, 0, "scrollUp(16)", nullptr},
    {kDown, 0, 0, "scrollDown(16)", nullptr},
    {'o', 0, 0, "open", nullptr},
    {'O', 0, 0, "open", nullptr},
    {'r', 0, 0, "reload", nullptr},
    {'R', 0, 0, "reload", nullptr},
    {'f', 0, 0, "find", nullptr},
    {'F', 0, 0, "find", nullptr},
    {'f', kCtrl, 0, "find", nullptr},
    {'g', kCtrl, 0, "findNext", nullptr},
    {'p', kCtrl, 0, "print", nullptr},
    {'n', 0, kScrLockOff, "nextPage", nullptr},
    {'N', 0, kScrLockOff, "nextPage", nullptr},
    {'n', 0, kScrLockOn, "nextPageNoScroll", nullptr},
    {'N', 0, kScrLockOn, "nextPageNoScroll", nullptr},
    {'p', 0, kScrLockOff, "prevPage", nullptr},
    {'P', 0, kScrLockOff, "prevPage", nullptr},
    {'p', 0, kScrLockOn, "prevPageNoScroll", nullptr},
    {'P', 0, kScrLockOn, "prevPageNoScroll", nullptr},
    {'v', 0, 0, "goForward", nullptr},
    {'b', 0, 0, "goBackward", nullptr},
    {'g', 0, 0, "focusToPageNum", nullptr},
    {'0', 0, 0, "zoomPercent(125)", nullptr},
    {'+', 0, 0, "zoomIn", nullptr},
    {'-', 0, 0, "zoomOut", nullptr},
    {'z', 0, 0, "zoomFitPage", nullptr},
    {'w', 0, 0, "zoomFitWidth", nullptr},
    {'f', kAlt, 0, "toggleFullScreenMode", nullptr},
    {'l', kCtrl, 0, "redraw", nullptr},
    {'w', kCtrl, 0, "closeWindow", nullptr},
    {'?', 0, 0, "about", nullptr},
    {'q', 0, 0, "quit", nullptr},
    {'Q', 0, 0, "quit", nullptr},
};

// Matched by exact, case-sensitive comparison before any other key form.
const struct {
    const char* name;
    int32_t code;
} kNamedKeys[] = {
    {"space", ' '},          {"tab", 0x1000},   {"return", 0x1001}, {"enter", 0x1002},
    {"backspace", 0x1003},   {"insert", 0x1004}, {"delete", 0x1005}, {"home", 0x1006},
    {"end", 0x1007},         {"pgup", 0x1008},  {"pgdn", 0x1009},   {"left", 0x100A},
    {"right", 0x100B},       {"up", 0x100C},    {"down", 0x100D},
};

// parseKey ORs together the bits of a comma-separated list of these words: "window,overLink" gives
// 0x12.
const struct {
    const char* word;
    int32_t bit;
} kContexts[] = {
    {"fullScreen", 0x1}, {"window", 0x2},    {"continuous", 0x4}, {"singlePage", 0x8},
    {"overLink", 0x10},  {"offLink", 0x20},  {"outline", 0x40},   {"mainWin", 0x80},
    {"scrLockOn", 0x100}, {"scrLockOff", 0x200},
};

// A number of one or two digits within lo..hi that ends the text; -1 otherwise.
int smallNumber(const char* p, int lo, int hi)
{
    size_t n = std::strlen(p);
    // A sign, a space or a third digit fails: "07" gives 7, while "7a", "123" and "" give -1.
    if (n < 1 || n > 2 || p[0] < '0' || p[0] > '9' || (n == 2 && (p[1] < '0' || p[1] > '9')))
        return -1;
    int v = n == 1 ? p[0] - '0' : (p[0] - '0') * 10 + (p[1] - '0');
    return v >= lo && v <= hi ? v : -1;
}

// The code of a key name with its modifiers already removed, or -1.
int32_t keyCode(const char* p)
{
    for (const auto& k : kNamedKeys) {
        if (std::strcmp(p, k.name) == 0)
            return k.code;
    }
    int n;
    // "f1".."f35" map to 0x1100..0x1122. A lone "f" gives 0 here and falls through to the
    // printable case as 'f'. "f0" and "f36" fail and end at -1 because they are longer than one
    // character.
    if (p[0] == 'f' && (n = smallNumber(p + 1, 1, 35)) > 0)
        return 0x1100 + n - 1;
    if (std::strncmp(p, "mousePress", 10) == 0 && (n = smallNumber(p + 10, 1, 32)) > 0)
        return kMousePress + n;
    if (std::strncmp(p, "mouseRelease", 12) == 0 && (n = smallNumber(p + 12, 1, 32)) > 0)
        return kMouseRelease + n;
    // A single printable ASCII character is its own code, so "a" and "A" are different keys.
    if (p[0] >= 0x20 && p[0] <= 0x7E && p[1] == 0)
        return p[0];
    return -1;
}

// All three fields must match exactly, so context 0 ("any") is a different binding from a specific
// context.
bool sameBinding(const ViewerKeyBinding& b, int32_t code, int32_t mods, int32_t ctx)
{
    return b.code == code && b.mods == mods && b.context == ctx;
}

}  // namespace

void EngineConfig::addDefaultKeyBindings()
{
    for (const DefaultBinding& d : kDefaultBindings) {
        // cmd1 is always present; cmd2 adds a second command to the same entry.
        ViewerKeyBinding b{d.code, d.mods, d.context, {ByteString(d.cmd1)}};
        if (d.cmd2)
            b.cmds.emplace_back(d.cmd2);
        keyBindings.push_back(std::move(b));
    }
}

bool EngineConfig::parseKey(const ByteString& key, const ByteString& context, int32_t* code,
                            int32_t* mods, int32_t* ctx, const char* cmdName,
                            const ByteString& fileName, int lineNo)
{
    const char* p = key.data();
    *mods = 0;
    for (;;) {
        // Prefixes may repeat and come in any order. A prefix counts only when a key follows it,
        // so "shift-" alone is looked up whole and rejected, while "ctrl--" binds '-' with ctrl.
        if (std::strncmp(p, "shift-", 6) == 0 && p[6]) {
            *mods |= kShift;
            p += 6;
        } else if (std::strncmp(p, "ctrl-", 5) == 0 && p[5]) {
            *mods |= kCtrl;
            p += 5;
        } else if (std::strncmp(p, "alt-", 4) == 0 && p[4]) {
            *mods |= kAlt;
            p += 4;
        } else {
            break;
        }
    }
    *code = static_cast<int32_t>(std::strlen(p)) == key.length() - (p - key.data()) ? keyCode(p)
                                                                                    : -1;
    // The line above also gives -1 when the key holds a NUL byte, because strlen then stops short
    // of the ByteString length.
    if (*code < 0) {
        reportError(ErrorCategory::ConfigError, -1,
                    "Bad key/modifier in '{0:s}' config file command ({1:t}:{2:d})", cmdName,
                    &fileName, lineNo);
        return false;
    }
    *ctx = 0;
    // Only the whole text "any" means context 0. "any" inside a list is not a context word and is
    // reported.
    if (context.compareCStr("any") == 0)
        return true;
    const char* c = context.data();
    const char* end = c + context.length();
    // An empty context text never enters the loop and gives 0, like "any". A trailing comma is
    // stepped over and accepted: "window," gives 0x2.
    while (c < end) {
        int32_t bit = 0;
        for (const auto& w : kContexts) {
            size_t n = std::strlen(w.word);
            // A word must end at a comma or at the end of the text, so a longer word that begins
            // with a listed word is rejected.
            if (static_cast<size_t>(end - c) >= n && std::strncmp(c, w.word, n) == 0 &&
                (c + n == end || c[n] == ',')) {
                bit = w.bit;
                c += n;
                break;
            }
        }
        if (!bit) {
            reportError(ErrorCategory::ConfigError, -1,
                        "Bad context in '{0:s}' config file command ({1:t}:{2:d})", cmdName,
                        &fileName, lineNo);
            return false;
        }
        *ctx |= bit;
        if (c < end)
            ++c;  // the comma
    }
    return true;
}

void EngineConfig::parseBind(const Tokens& t, const ByteString& fileName, int lineNo)
{
    // At least one command must follow the key and context: "bind ctrl-x any quit" is four tokens.
    if (t.size() < 4) {
        reportError(ErrorCategory::ConfigError, -1, "Bad 'bind' config file command ({0:t}:{1:d})",
                    &fileName, lineNo);
        return;
    }
    int32_t code, mods, ctx;
    if (!parseKey(t[1], t[2], &code, &mods, &ctx, "bind", fileName, lineNo))
        return;
    // Only the first matching entry is removed. The new binding is then appended, so it takes the
    // last place in keyBindings.
    for (auto it = keyBindings.begin(); it != keyBindings.end(); ++it) {
        if (sameBinding(*it, code, mods, ctx)) {
            keyBindings.erase(it);
            break;
        }
    }
    // Each token from the fourth onward is kept as a separate command, in the given order.
    keyBindings.push_back({code, mods, ctx, std::vector<ByteString>(t.begin() + 3, t.end())});
}

void EngineConfig::parseUnbind(const Tokens& t, const ByteString& fileName, int lineNo)
{
    // unbind takes exactly a key and a context, with no commands.
    if (t.size() != 3) {
        reportError(ErrorCategory::ConfigError, -1,
                    "Bad 'unbind' config file command ({0:t}:{1:d})", &fileName, lineNo);
        return;
    }
    int32_t code, mods, ctx;
    if (!parseKey(t[1], t[2], &code, &mods, &ctx, "unbind", fileName, lineNo))
        return;
    // If no binding matches, nothing changes and no diagnostic is reported.
    for (auto it = keyBindings.begin(); it != keyBindings.end(); ++it) {
        if (sameBinding(*it, code, mods, ctx)) {
            keyBindings.erase(it);
            return;
        }
    }
}
