// Reading the user's arguments into the run settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/settings.h"

// "--help", "/?" or "--version" as the only argument: writes the answer to
// standard output and returns true. Among other arguments they are names.
bool answer_help_or_version(int count, const char *const *arguments);

// A message the command line leaves for after the banner: a counted error,
// or the line about a name and its reason.
struct Complaint {
    bool counted;
    ErrorCode code;
    std::string name;
    std::string reason;
};

// What the arguments ask for, and what is wrong with them.
struct CommandLine {
    RunSettings settings;
    std::vector<Complaint> complaints;
};

// Examines arguments 1 to count-1, once: names, option letters and their
// numbers. Nothing is written; no error stops the reading.
CommandLine read_command_line(int count, const char *const *arguments);

// True when the arguments ask for a join whose output is standard output:
// then even the banner goes to standard error.
bool joins_to_standard_output(const CommandLine &line);

// Reports the errors of the command line, counted, and fills the settings
// with what it asks for.
void take_command_line(const CommandLine &line);

// The memory bound of the recovery slices from SPLYNT_RECOVERY_MEMORY, a size
// as /S takes it; a value that is no size keeps the default, with a line
// that says so.
void read_recovery_memory();

// The slices a piece of the recovery files from SPLYNT_RECOVERY_SLICES, a
// number from 1 to MAX_RECOVERY_SLICES; another value keeps the default,
// with a line that says so.
void read_recovery_slices();

// After an error about the name `argument`: when it begins with "-" and
// would be an option argument with "/" in its place, a line says so, for
// users of tools whose options begin with "-".
void hint_slash_for_dash(const std::string &argument);

// A size in K of 1000 bytes with up to three decimals, or in the unit that
// follows the number (B, K, M, G, T, KiB to TiB; an optional B after the
// letter, any case), in bytes; 0 when the text gives no valid size.
int64_t parse_size(std::string_view text);

struct SizeReading {
    int64_t bytes;      // as parse_size gives it
    std::size_t length; // the characters of the number and its unit
};
SizeReading read_size(std::string_view text);
