// On Windows, as on DOS: "/" always starts options, "\" and "/" separate
// directories, and "X:" or a "\\server\share" path names a disk.
#include "platform/paths.h"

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

std::string disk_pause_reason()
{
    return "the disk pause needs a drive letter, as in E:PART";
}
