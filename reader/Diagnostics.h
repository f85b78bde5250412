// The reader engine's one diagnostic sink. reportError produces no output by default and
// callers always carry on after it. Tests capture diagnostics with setErrorHook; the
// environment variable QUIRE_DEBUG (any non-empty value other than "0") sends them to stderr
// as "Category (pos): message" or "Category: message".
//
// Messages carry numbered placeholders filled from the arguments: "{0:s}" C text, "{0:d}" an
// int, "{0:02x}" an int as two hex digits, "{0:c}" a character, "{0:t}" a ByteString.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ByteString;

enum class ErrorCategory : int32_t {
    SyntaxWarning = 0,
    SyntaxError = 1,
    ConfigError = 2,
    CommandLineError = 3,
    IoError = 4,
    PermissionError = 5,
    Unimplemented = 6,
    InternalError = 7,
};

// "Syntax Warning", "Syntax Error", ...
const char* errorCategoryText(ErrorCategory category);

// One placeholder argument.
struct ErrorArg {
    enum class Type { Text, Int, Char, Bytes } type;
    union {
        const char* text;
        int64_t i;
        const ByteString* bytes;
    };
    ErrorArg(const char* t) : type(Type::Text), text(t) {}
    ErrorArg(char* t) : type(Type::Text), text(t) {}
    ErrorArg(int v) : type(Type::Int), i(v) {}
    ErrorArg(long v) : type(Type::Int), i(v) {}
    ErrorArg(long long v) : type(Type::Int), i(v) {}
    ErrorArg(unsigned v) : type(Type::Int), i(v) {}
    ErrorArg(char c) : type(Type::Char), i(static_cast<unsigned char>(c)) {}
    ErrorArg(const ByteString* b) : type(Type::Bytes), bytes(b) {}
    ErrorArg(ByteString* b) : type(Type::Bytes), bytes(b) {}
};

// Receives every diagnostic with its placeholders filled in; pos is -1 when there is none.
using ErrorHook = std::function<void(ErrorCategory category, int64_t pos, const std::string& msg)>;
// Installs (or, with an empty function, removes) the hook; returns the previous one.
ErrorHook setErrorHook(ErrorHook hook);

// The message with its placeholders filled in.
std::string formatErrorMessage(const char* msg, const ErrorArg* args, int nArgs);

namespace detail {
extern bool errorSinkActive;  // a hook is set or QUIRE_DEBUG asked for output
void deliverError(ErrorCategory category, int64_t pos, const char* msg, const ErrorArg* args,
                  int nArgs);
}  // namespace detail

// Reports one diagnostic. Cheap when nobody listens: the message is not even formatted.
template <typename... Args>
inline void reportError(ErrorCategory category, int64_t pos, const char* msg, Args... args) {
    if (!detail::errorSinkActive) return;
    if constexpr (sizeof...(Args) == 0) {
        detail::deliverError(category, pos, msg, nullptr, 0);
    } else {
        const ErrorArg list[] = {ErrorArg(args)...};
        detail::deliverError(category, pos, msg, list, static_cast<int>(sizeof...(Args)));
    }
}
