// On POSIX "/" separates directories and also starts options, as on DOS.
#include "platform/paths.h"

#include "platform/disk.h"

// Linux's longest path, PATH_MAX, less its terminating zero.
const std::size_t LONGEST_PATH = 4095;

// A leading "/" starts options, unless the argument is a path whose first
// directory exists, such as /home/ann/data.iso or /media/usb/new/part: a
// series in a directory yet to be made must fail as a name, not turn its
// letters into options.
bool is_option_argument(const std::string &argument)
{
    if (argument.empty() || argument[0] != '/')
        return false;
    std::size_t second_slash = argument.find('/', 1);
    // "//X" is a doubled slash, a typo, not a name in the root directory.
    if (second_slash == std::string::npos || second_slash == 1)
        return true;
    return !is_directory(argument.substr(0, second_slash));
}

std::size_t last_component_start(const std::string &name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// "X:" in front, as on DOS, or a directory in the name: the disk is then the
// file system that holds that directory.
bool names_a_drive(const std::string &name)
{
    return (name.size() >= 2 && name[1] == ':') || name.find('/') != std::string::npos;
}

char directory_separator()
{
    return '/';
}

bool is_directory_separator(char c)
{
    return c == '/';
}

std::string name_in_reason(const std::string &name)
{
    return name;
}

bool quotes_a_name(char c)
{
    return c == '"' || c == '\'';
}

// An option argument with another "/" in it may be a path whose first
// directory is mistyped, as in /medai/usb/part.
std::string option_argument_hint(const std::string &argument)
{
    if (argument.find('/', 1) == std::string::npos)
        return "";
    return " (a name that starts with / needs an existing first directory)";
}

std::string not_a_file_reason()
{
    return "not a regular file";
}

std::string disk_pause_reason()
{
    return "the disk pause needs a directory, as in /media/usb/part";
}

// Every name is a file name here: /dev holds the devices.
bool names_a_device(const std::string &)
{
    return false;
}

// /dev/null is known by what it is, not by its name (is_null_device).
bool names_the_null_device(const std::string &)
{
    return false;
}

std::string manual_name()
{
    return "man splynt";
}
