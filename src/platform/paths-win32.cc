// On Windows, as on DOS: "/" always starts options, "\" and "/" separate
// directories, and "X:" or a "\\server\share" path names a disk.
#include "platform/paths.h"

#include <algorithm>
#include <iterator>
#include <string_view>

// As on Linux: names in UTF-8, the long ones through the \\?\ form.
const std::size_t LONGEST_PATH = 4095;

bool is_option_argument(const std::string &argument)
{
    return !argument.empty() && argument[0] == '/';
}

// After the last "\", "/" or ":", so E:PART and dir.v2\part keep their
// points out of the extension.
std::size_t last_component_start(const std::string &name)
{
    std::size_t separator = name.find_last_of("\\/:");
    return separator == std::string::npos ? 0 : separator + 1;
}

bool names_a_drive(const std::string &name)
{
    return (name.size() >= 2 && name[1] == ':') || name.starts_with("\\\\");
}

char directory_separator()
{
    return '\\';
}

bool is_directory_separator(char c)
{
    return c == '\\' || c == '/';
}

std::string name_in_reason(const std::string &name)
{
    return name.size() == 2 && name[1] == ':' ? name + "\\" : name;
}

// A single quote is an ordinary character of a Windows name.
bool quotes_a_name(char c)
{
    return c == '"';
}

// A "/" always starts options here, so no argument was a name.
std::string option_argument_hint(const std::string &)
{
    return "";
}

std::string not_a_file_reason()
{
    return "not a file";
}

std::string disk_pause_reason()
{
    return "the disk pause needs a drive letter, as in E:PART";
}

static bool is_text_without_case(std::string_view text, std::string_view upper)
{
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
    });
}

// A port's number as Windows reads it: 1 to 9, or the superscripts 1, 2
// and 3 in UTF-8, which it takes as those digits.
static bool is_port_number(std::string_view text)
{
    return (text.size() == 1 && text[0] >= '1' && text[0] <= '9') || text == "\xC2\xB9" ||
           text == "\xC2\xB2" || text == "\xC2\xB3";
}

// A part of a name Windows reads as a device: the text up to its first
// point, trailing blanks left out, is CON, PRN, AUX, NUL, COM1 to COM9 or
// LPT1 to LPT9; `only_null` asks for NUL alone.
static bool is_device_stem(std::string_view part, bool only_null)
{
    std::string_view stem = part.substr(0, part.find('.'));
    stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
    if (only_null)
        return is_text_without_case(stem, "NUL");
    constexpr std::string_view devices[] = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(std::begin(devices), std::end(devices),
                    [stem](std::string_view device) { return is_text_without_case(stem, device); }))
        return true;
    std::string_view port = stem.substr(0, 3);
    return stem.size() > 3 && (is_text_without_case(port, "COM") || is_text_without_case(port, "LPT")) &&
           is_port_number(stem.substr(3));
}

// Windows reads CON.001 or "nul .txt" in any directory as the device, and
// so a device name followed by a colon (NUL:, nul:part, CON:x): each part
// of the last component that a colon ends, and the part after the last.
static bool names_device(const std::string &name, bool only_null)
{
    std::size_t separator = name.find_last_of("\\/");
    std::string_view last = std::string_view(name).substr(separator == std::string::npos ? 0 : separator + 1);
    for (std::size_t colon = last.find(':'); colon != std::string_view::npos; colon = last.find(':')) {
        // A drive letter before the colon is no device.
        if (colon > 1 && is_device_stem(last.substr(0, colon), only_null))
            return true;
        last.remove_prefix(colon + 1);
    }
    return is_device_stem(last, only_null);
}

bool names_a_device(const std::string &name)
{
    return names_device(name, false);
}

bool names_the_null_device(const std::string &name)
{
    return names_device(name, true);
}

// The HTML manual that comes in the ZIP beside the program.
std::string manual_name()
{
    return "splynt.html";
}
