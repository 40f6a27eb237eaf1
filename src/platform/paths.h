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

// True when a name designates a disk, so a disk can be changed under it:
// the test of the disk pause and of the floppy questions.
bool names_a_drive(const std::string &name);
