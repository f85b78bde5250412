/*
 * Parses one command-line string into the shared tool options. parse_command_line consumes a
 * working copy from the front. A word starting with '-' is dispatched by its letter to
 * take_option, which passes "-i" to take_input_option and "-t" to take_stamp_option; any other
 * word is dropped. Every helper edits the working text in place, removes what it consumed and
 * leaves the rest trimmed of spaces, so the next pass starts at the next word. Values end at a
 * space unless quoted, and a failed value leaves the target field unchanged.
 */
#include "tool/CommandLine.h"

#include <climits>
#include <cstdint>

#include "platform/Platform.h"
#include "tool/InputCollection.h"
#include "tool/ToolOptions.h"

// Only the space character is trimmed; text of nothing but spaces becomes empty.
void trim_spaces(std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// The first word and the spaces after it are removed; a single word with no space clears the text.
void drop_first_word(std::string& work) {
    size_t blank = work.find(' ');
    if (blank == std::string::npos)
        work.clear();
    else
        work.erase(0, blank);
    trim_spaces(work);
}

// On true, work still starts with '-'. A "-" that is the whole remaining text is consumed, and any
// other non-option word is dropped.
bool next_token_is_option(std::string& work) {
    if (work.empty()) return false;
    if (work == "-") {
        work.clear();
        return false;
    }
    if (work[0] == '-') return true;
    drop_first_word(work);
    return false;
}

// work starts with the option letter. A letter glued to more characters, such as "sx", is dropped
// as a word and is not a flag.
bool take_flag_option(std::string& work) {
    if (work.size() > 1 && work[1] != ' ') {
        drop_first_word(work);
        return false;
    }
    work.erase(0, 1);
    trim_spaces(work);
    return true;
}

// The same glued-word rule applies. A letter at the end of the text has no value, and an empty
// value such as "" returns false with out untouched.
bool take_option_value(std::string& work, std::string& out) {
    if (work.size() > 1 && work[1] != ' ') {
        drop_first_word(work);
        return false;
    }
    if (work.size() <= 1) {
        work.clear();
        return false;
    }
    work.erase(0, 1);
    trim_spaces(work);
    std::string value = take_value_text(work, false);
    if (value.empty()) return false;
    out = std::move(value);
    return true;
}

// An unquoted value runs to the next space; a quoted one may hold spaces. If the closing quote is
// not dropped, it stays at work's front and the next pass drops it as a word. An unterminated
// quote takes the rest of the text.
std::string take_value_text(std::string& work, bool drop_closing_quote) {
    char end = ' ';
    if (!work.empty() && work[0] == '"') {
        work.erase(0, 1);
        end = '"';
    }
    size_t stop = work.find(end);
    std::string value = work.substr(0, stop);
    if (stop == std::string::npos)
        work.clear();
    else
        work.erase(0, end == '"' && drop_closing_quote ? stop + 1 : stop);
    trim_spaces(work);
    return value;
}

// Skips leading whitespace, reads an optional sign, then reads digits up to the first non-digit
// ("12ab" gives 12, no digits give 0). The value saturates, so "99999999999" gives INT_MAX and
// "-3000000000" gives INT_MIN.
int parse_decimal_int(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;  // saturate; further digits keep it there
    }
    return static_cast<int>(negative ? -value : value);
}

namespace {

// A numeric stamp option: a missing or glued value sets the field to 0.
int take_number(std::string& work) {
    std::string value;
    return take_option_value(work, value) ? parse_decimal_int(value) : 0;
}

// The "-t" options; work begins with the second letter.
void take_stamp_option(std::string& work) {
    ToolOptions& options = tool_options();
    if (work.empty()) return;
    std::string value;
    switch (work[0]) {
        case 't':
            if (take_option_value(work, value)) {
                options.stamp_text = std::move(value);
                options.stamp_text_set = true;
            }
            break;
        case 's':
            options.stamp_font_size = take_number(work);
            break;
        case 'c':
            options.stamp_color = take_number(work);
            break;
        case 'p':
            options.stamp_position = take_number(work);
            break;
        case 'x':
            options.stamp_x_offset = take_number(work);
            break;
        case 'y':
            options.stamp_y_offset = take_number(work);
            break;
        case 'r': {
            int rotation = take_number(work);
            // A rotation below 1 becomes 0. Values above 360 are reduced modulo 360 (450 becomes
            // 90, 720 becomes 0), and 360 itself is kept.
            options.stamp_rotation = rotation < 1 ? 0 : rotation > 360 ? rotation % 360 : rotation;
            break;
        }
        case 'g':
            if (take_flag_option(work)) options.stamp_under_content = true;
            break;
        default:
            break;
    }
}

// A value option whose value also sets the job mode.
void take_job_value(std::string& work, std::string& field, JobMode mode) {
    if (take_option_value(work, field)) tool_options().job_mode = mode;
}

// One option; work begins with the option letter.
void take_option(std::string& work) {
    ToolOptions& options = tool_options();
    switch (work[0]) {
        case 'i':
            take_input_option(work);
            break;
        case 'o':
            take_option_value(work, options.output_path);
            break;
        case 's':
            if (take_flag_option(work)) options.job_mode = JobMode::Split;
            break;
        case 'e':
            take_job_value(work, options.group_size, JobMode::SplitEvery);
            break;
        case 'd':
            take_job_value(work, options.delete_selection, JobMode::DeletePages);
            break;
        case 'w':
            take_option_value(work, options.password);
            break;
        case 'l':
            if (take_option_value(work, options.log_path)) options.log_set = true;
            break;
        case 't':
            // The 't' is removed so that the stamp dispatch sees the second letter.
            work.erase(0, 1);
            take_stamp_option(work);
            break;
        case '?':
        case 'h':
            if (take_flag_option(work)) platform::show_help_file(options.help_file_path);
            break;
        default:
            break;  // an unknown letter: its word is dropped by the next pass
    }
}

}  // namespace

bool parse_command_line(const std::string& text) {
    if (text.empty()) {
        platform::show_help_file(tool_options().help_file_path);
        return false;
    }
    std::string work = text;
    while (!work.empty()) {
        if (next_token_is_option(work)) {
            // The '-' is removed so that take_option sees the letter; a bare '-' followed by
            // nothing leaves empty text, which is not dispatched.
            work.erase(0, 1);
            if (!work.empty()) take_option(work);
        }
        trim_spaces(work);
    }
    return true;
}
