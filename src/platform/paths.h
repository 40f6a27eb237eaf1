// The platform's rules for the names a user gives: which argument holds
// options, where a name's last component starts, what designates a disk.
#pragma once

#include <cstddef>
#include <string>

// Longest name a user may give, in bytes.
extern const std::size_t LONGEST_PATH;

// True when a command-line argument is a group of options rather than a name.
bool is_option_argument(const std::string &argument);

// Where the extension of a name may start: after its last directory
// separator (or drive prefix); 0 when it has none.
std::size_t last_component_start(const std::string &name);

// A name's last component: what follows its last separator.
inline std::string last_component(const std::string &name)
{
    return name.substr(last_component_start(name));
}

// True when a name designates a disk, so a disk can be changed under it:
// the test of the disk pause and of the floppy questions.
bool names_a_drive(const std::string &name);

// The separator put between a directory and a name in it.
char directory_separator();

// True for a character that separates directories in a name.
bool is_directory_separator(char c);

// A name as a reason line names it: a drive alone as its root folder, so a
// line never reads "E::".
std::string name_in_reason(const std::string &name);

// True when `c`, at both ends of an answer, only quotes the name between:
// terminals and file managers add such quotes to a dropped or pasted name.
bool quotes_a_name(char c);

// What the reason line of an option argument with unknown characters adds
// for `argument`, which may have been meant as a name; "" when nothing.
std::string option_argument_hint(const std::string &argument);

// Why an existing entry that is no file (a directory, a device, a pipe) is
// never deleted to make room for an output.
std::string not_a_file_reason();

// Why the disk pause refuses a series name that designates no drive.
std::string disk_pause_reason();

// True when a name's last component is a device the system answers for
// itself, whatever the directory: no file of that name can be read or made.
bool names_a_device(const std::string &name);

// True when a name is the null device by its name alone, in any directory:
// NUL in any of the forms of names_a_device on Windows; never on POSIX.
bool names_the_null_device(const std::string &name);

// What a user opens to read the whole manual.
std::string manual_name();
