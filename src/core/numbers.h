// Numbers read from what the user typed, as decimal text is read the
// standard way: leading blanks, a sign, then digits up to the first other
// character.
#pragma once

#include <cstdint>
#include <string_view>

// A number of files as written; 0 when it lies outside 1 to 32767.
int16_t parse_file_count(std::string_view text);

// A number of recovery pieces as written; 0 when it lies outside 1 to
// MAX_RECOVERY_COUNT.
int parse_recovery_count(std::string_view text);

// The low 16 bits of the number, as a series name's extension is read.
int16_t parse_short_number(std::string_view text);
