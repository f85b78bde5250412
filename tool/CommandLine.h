// The command-line tokenizer and option table. The line is one text (main joins the program's
// arguments); options begin with "-", values follow after a blank and may be quoted with double
// quotes to hold blanks. Nothing is reported: unknown letters, glued words and missing values
// are skipped and parsing goes on with what was accepted.
#pragma once

#include <string>

// Removes blanks (character 32 only) at both ends of text.
void trim_spaces(std::string& text);

// Parses the options into the tool options and the accepted inputs. An empty text shows the
// help file and returns false; otherwise returns true.
bool parse_command_line(const std::string& text);

// The tokenizer steps, each consuming text from the front of work.
// True when work begins with "-"; otherwise drops work's first word (or a lone "-").
bool next_token_is_option(std::string& work);
// work begins with an option letter: true when the letter stands alone (and is removed); a
// letter glued to more text drops the whole word and gives false.
bool take_flag_option(std::string& work);
// work begins with an option letter followed by a blank: takes the value that follows (quoted
// or up to the next blank) into out. False, out untouched, when the letter is glued to more
// text, stands at the end, or the value is empty.
bool take_option_value(std::string& work, std::string& out);

// Takes a value from the front of work: from a double quote to the next one (or the end), or
// up to the next blank. The closing quote is dropped or left at work's front; work is trimmed.
std::string take_value_text(std::string& work, bool drop_closing_quote);

// Drops work's first word and the blanks after it.
void drop_first_word(std::string& work);

// Converts text like the C runtime's text-to-integer function (leading white space, an optional
// sign, digits up to the first other character; no digits give 0), saturating at the int range.
int parse_decimal_int(const std::string& text);
