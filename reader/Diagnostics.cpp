/*
 * Fills the numbered placeholders of diagnostic messages and delivers the result to stderr when
 * QUIRE_DEBUG asked for it, and to an optional hook. errorSinkActive mirrors whether either
 * listener exists, so reportError can skip all work; setErrorHook keeps it current.
 */
#include "reader/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/ByteString.h"

namespace {

bool debugRequested() {
    const char* v = std::getenv("QUIRE_DEBUG");
    return v && *v && std::strcmp(v, "0") != 0;
}

const bool debugToStderr = debugRequested();

// A function-local static built on first use, so a hook set during another file's static
// initialisation still finds it constructed.
ErrorHook& hookSlot() {
    static ErrorHook hook;
    return hook;
}

const char* const categoryTexts[] = {
    "Syntax Warning", "Syntax Error",          "Config Error", "Command Line Error",
    "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error",
};

// A spec that does not fit the argument's type falls back: an Int or Char prints in decimal and
// anything else as <?>, so {0:s} with 7 gives 7.
void appendArg(std::string& out, const ErrorArg& a, const std::string& spec) {
    char tmp[32];
    if (spec == "s" && a.type == ErrorArg::Type::Text) {
        out += a.text ? a.text : "(null)";
    } else if (spec == "t" && a.type == ErrorArg::Type::Bytes) {
        if (a.bytes) out.append(a.bytes->data(), static_cast<size_t>(a.bytes->length()));
    } else if (spec == "c" && a.type != ErrorArg::Type::Bytes && a.type != ErrorArg::Type::Text) {
        out += static_cast<char>(a.i);
    } else if (spec == "02x" && a.type == ErrorArg::Type::Int) {
        // Kept to 32 bits and at least two digits: 10 gives 0a and -1 gives ffffffff.
        std::snprintf(tmp, sizeof tmp, "%02llx", static_cast<unsigned long long>(a.i) & 0xFFFFFFFFull);
        out += tmp;
    } else if (a.type == ErrorArg::Type::Int || a.type == ErrorArg::Type::Char) {
        std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(a.i));
        out += tmp;
    } else {
        out += "<?>";
    }
}

}  // namespace

namespace detail {
bool errorSinkActive = debugToStderr;
}

const char* errorCategoryText(ErrorCategory category) {
    int i = static_cast<int>(category);
    return i >= 0 && i < 8 ? categoryTexts[i] : "Unknown";
}

ErrorHook setErrorHook(ErrorHook hook) {
    ErrorHook old = std::move(hookSlot());
    hookSlot() = std::move(hook);
    detail::errorSinkActive = debugToStderr || static_cast<bool>(hookSlot());
    return old;
}

std::string formatErrorMessage(const char* msg, const ErrorArg* args, int nArgs) {
    std::string out;
    for (const char* p = msg; *p; ++p) {
        if (*p != '{') {
            out += *p;
            continue;
        }
        const char* close = std::strchr(p, '}');
        const char* colon = std::strchr(p, ':');
        // A { without a later }, without a : before that }, or with nothing between { and : is
        // copied as plain text.
        if (!close || !colon || colon > close || colon == p + 1) {
            out += *p;
            continue;
        }
        int index = std::atoi(p + 1);
        std::string spec(colon + 1, close);
        // An index past the arguments drops the placeholder silently, and p then skips to the }.
        if (index >= 0 && index < nArgs) appendArg(out, args[index], spec);
        p = close;
    }
    return out;
}

void detail::deliverError(ErrorCategory category, int64_t pos, const char* msg,
                          const ErrorArg* args, int nArgs) {
    std::string text = formatErrorMessage(msg, args, nArgs);
    if (debugToStderr) {
        if (pos >= 0) {
            std::fprintf(stderr, "%s (%lld): %s\n", errorCategoryText(category),
                         static_cast<long long>(pos), text.c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", errorCategoryText(category), text.c_str());
        }
    }
    // The hook gets the filled-in text, and pos unchanged with -1 included.
    if (hookSlot()) hookSlot()(category, pos, text);
}
