// Reading the user's arguments into the run settings.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int16_t MAX_FILE_COUNT = 32767;

// Examines arguments 1 to count-1: names, option letters and their numbers.
// Errors are reported and counted; none stops the parse.
void parse_command_line(int count, const char *const *arguments);

// A size in K of 1000 bytes with up to three decimals, in bytes; 0 when the
// text gives no valid size.
int64_t parse_size(std::string_view text);

// A number of files as written (leading blanks, a sign, digits); 0 when it
// lies outside 1 to 32767.
int16_t parse_file_count(std::string_view text);

// The low 16 bits of a decimal number read the standard way, as a series
// name's extension is read.
int16_t parse_short_number(std::string_view text);
