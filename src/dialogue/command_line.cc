#include "dialogue/command_line.h"

#include <string>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "core/version.h"
#include "platform/console.h"
#include "platform/paths.h"

// Whole digits of a size beyond which it is no size at all.
constexpr std::size_t SIZE_WHOLE_DIGITS = 12;
constexpr int SIZE_DECIMALS = 3;

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int64_t parse_size(std::string_view text)
{
    std::size_t whole = 0;
    while (whole < text.size() && is_digit(text[whole]))
        ++whole;
    if (whole > SIZE_WHOLE_DIGITS)
        return 0;
    int64_t bytes = 0;
    for (std::size_t i = 0; i < whole; ++i)
        bytes = bytes * 10 + (text[i] - '0');
    bool has_point = whole < text.size() && text[whole] == '.';
    for (int i = 1; i <= SIZE_DECIMALS; ++i) {
        std::size_t at = whole + static_cast<std::size_t>(i);
        bool digit = has_point && at < text.size() && is_digit(text[at]);
        bytes = bytes * 10 + (digit ? text[at] - '0' : 0);
    }
    return bytes;
}

static char to_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One option letter; `rest` is the text after it, where N and S read their number.
static void apply_option(char letter, std::string_view rest)
{
    switch (to_upper(letter)) {
    case 'D': settings.strip_trailing_dups = true; break;
    case 'E': settings.stop_at_eof = true; break;
    case 'F':
        settings.pause_for_disk = true;
        settings.fit_to_disk = true;
        break;
    case 'L': settings.cut_at_line = true; break;
    case 'N':
        settings.file_count = parse_file_count(rest);
        settings.fit_to_disk = false;
        if (settings.file_count == 0)
            report_error(ERROR_FILE_COUNT);
        break;
    case 'P': settings.cut_at_page = true; break;
    case 'S':
        settings.max_size = parse_size(rest);
        settings.fit_to_disk = false;
        if (settings.max_size == 0)
            report_error(ERROR_MAX_SIZE);
        break;
    case 'X': settings.batch = true; break;
    case 'V': settings.write_checksums = true; break;
    case 'J': settings.join = true; break;
    case '.':
    case '/': break;
    default: report_error(ERROR_UNKNOWN_OPTION); break;
    }
}

static void parse_option_argument(std::string_view argument)
{
    settings.options_given = count_up(settings.options_given);
    for (std::size_t i = 1; i < argument.size(); ++i)
        if (!is_digit(argument[i]))
            apply_option(argument[i], argument.substr(i + 1));
}

static void take_name(const std::string &argument)
{
    if (settings.in_name.empty()) {
        settings.in_name = argument;
        settings.input_is_stream = argument == "-";
    } else if (!settings.out_name.empty()) {
        report_error(ERROR_TOO_MANY_NAMES);
    } else {
        settings.out_name = argument;
    }
}

void parse_command_line(int count, const char *const *arguments)
{
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        if (argument.size() > LONGEST_PATH)
            report_error(ERROR_NAME_TOO_LONG);
        else if (is_option_argument(argument))
            parse_option_argument(argument);
        else
            take_name(argument);
    }
}

// Only the letter is looked for: a join's texts must leave standard output
// before the banner, which comes before the command line is read.
static bool asks_for_join(const std::string &argument)
{
    return argument.find_first_of("Jj", 1) != std::string::npos;
}

bool joins_to_standard_output(int count, const char *const *arguments)
{
    bool join = false;
    int names = 0;
    bool output_is_dash = false;
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        if (argument.size() > LONGEST_PATH)
            continue;
        if (is_option_argument(argument))
            join = join || asks_for_join(argument);
        else if (++names == 2)
            output_is_dash = argument == "-";
    }
    return join && output_is_dash;
}

bool answer_help_or_version(int count, const char *const *arguments)
{
    if (count != 2)
        return false;
    std::string_view argument = arguments[1];
    if (argument == "--version") {
        write_out(std::string("splynt ") + SPLYNT_VERSION + "\n");
        return true;
    }
    if (argument != "--help")
        return false;
    std::string usage = USAGE_TEXT;
    usage.erase(usage.find('\a'), 1);
    write_out(usage + "See man splynt for the whole manual.\n");
    return true;
}
