#include "dialogue/prompts.h"

#include "core/errors.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/paths.h"

// Upper case for a to z only; every other code stays as it is.
static int to_upper(int key)
{
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

// A control key: Esc, or any byte below 32 but Enter and Backspace.
static bool is_control_key(int key)
{
    return key < 32 && key != KEY_ENTER && key != KEY_BACKSPACE;
}

// What the screen shows for a key taken. A terminal never gets a control
// key as its raw byte (an ESC would start an escape sequence and eat the
// text after it): a one-key answer shows nothing, the line editor ^ and a
// letter, as the terminal itself would. Anywhere else the byte goes as it is.
static std::string shown_key(int key, bool one_key)
{
    if (!is_control_key(key) || !output_is_terminal())
        return std::string(1, static_cast<char>(key));
    if (one_key)
        return "";
    return std::string{'^', static_cast<char>(key + '@')};
}

bool ask_choice(const std::string &question, char first, char second)
{
    write_out(question + " (" + first + "/" + second + ") ");
    int key;
    do
        key = to_upper(read_key());
    while (key != first && key != second && key != KEY_ESC);
    write_out(shown_key(key, true) + "\n");
    if (key == KEY_ESC)
        report_fatal_error(ERROR_USAGE);
    return key == first;
}

bool ask_yes_no(const std::string &question)
{
    return ask_choice(question, 'Y', 'N');
}

static bool accepts_key(int key, bool digits_only, std::string_view also_taken)
{
    return !digits_only || (key >= '0' && key <= '9') || key == '.' ||
           also_taken.find(static_cast<char>(key)) != std::string_view::npos;
}

// One character off the end, and off the screen: a character typed as
// several UTF-8 bytes goes whole, so the name keeps no broken half of it.
static void erase_last_character(std::string &line)
{
    std::size_t columns = shown_key(static_cast<unsigned char>(line.back()), false).size();
    write_out(columns == 2 ? "\b\b  \b\b" : "\b \b");
    std::size_t lead = line.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(line[lead]) & 0xC0) == 0x80)
        --lead;
    if ((static_cast<unsigned char>(line[lead]) & 0xC0) != 0xC0)
        lead = line.size() - 1;
    line.erase(lead);
}

char read_line(std::string &line, std::size_t max, bool digits_only, std::string_view also_taken)
{
    line.clear();
    while (line.size() < max) {
        int key = read_key();
        if (key == KEY_BACKSPACE) {
            if (!line.empty())
                erase_last_character(line);
        } else if (key == KEY_ESC) {
            report_fatal_error(ERROR_USAGE);
        } else if (key == KEY_ENTER) {
            break;
        } else if (accepts_key(key, digits_only, also_taken)) {
            line.push_back(static_cast<char>(key));
            write_out(shown_key(key, false));
        }
    }
    write_out("\n");
    // A typed zero ends the text: the file system would see a name only up
    // to it, while messages and the series numbering saw all of it.
    if (std::size_t zero = line.find('\0'); zero != std::string::npos)
        line.erase(zero);
    return line.empty() ? '\0' : line[0];
}

void read_name(std::string &name)
{
    read_line(name, LONGEST_PATH, false);
    // Quotes inside a name stay; so do two quotes with nothing between.
    if (name.size() >= 3 && name.front() == name.back() && quotes_a_name(name.front()))
        name = name.substr(1, name.size() - 2);
}
