// The one road for every problem the program reports.
#pragma once

#include <cstdint>
#include <string>

// Errors that are counted and reported, after which the run goes on (in batch
// mode the checks before the split end it).
enum ErrorCode : int {
    ERROR_TOO_MANY_NAMES = 1,
    ERROR_UNKNOWN_OPTION = 2,
    ERROR_NAME_TOO_LONG = 3,
    ERROR_INPUT_NOT_FOUND = 4,
    ERROR_FILE_COUNT = 5,
    ERROR_MAX_SIZE = 6,
    ERROR_OUTPUT_EXISTS = 7,
    ERROR_NO_LIMIT_IN_BATCH = 8,
    ERROR_NAMES_IN_BATCH = 10,
    ERROR_COUNT_NEEDS_LENGTH = 12,
    ERROR_PAST_LAST_NUMBER = 13,
    ERROR_NOT_FOR_JOIN = 14,
    ERROR_RECOVERY_COUNT = 20,
};

// Errors that end the run with exit status 1.
enum FatalError : int {
    ERROR_WRITING_OUTPUT = 9,
    ERROR_READING_INPUT = 11,
    ERROR_NO_CHECKSUM_LIST = 15,
    ERROR_PIECE_MISSING = 16,
    ERROR_PIECE_DAMAGED = 17,
    ERROR_LIST_UNUSABLE = 18,
    ERROR_WRONG_TOTAL = 19,
    ERROR_USAGE = 999,
};

extern const char USAGE_TEXT[];

// The reason given for an input or a series whose name is a device's.
extern const char DEVICE_NAME_REASON[];

// Counts the error and writes its message to standard error. `failed_file`
// names the file a failed system call worked on: a line with it and the
// system's reason follows the message; `reason`, when not "", stands in for
// the system's, for a name refused before any call.
void report_error(ErrorCode code, const std::string &failed_file = "", const std::string &reason = "");

// Counts the error, writes its message to standard error and ends the run.
// The line about `failed_file` gives `reason`, or the system's when it is "".
[[noreturn]] void report_fatal_error(FatalError code, const std::string &failed_file = "",
                                     const std::string &reason = "");

// The line that says what went wrong with `name`: "splynt: NAME: REASON".
void report_reason(const std::string &name, const std::string &reason);

// The same for the errors whose message begins with a name: "already
// exists" and the pieces of a join.
// A `reason`, when not "", follows in the line about `name`.
void report_named_error(ErrorCode code, const std::string &name);
[[noreturn]] void report_named_fatal_error(FatalError code, const std::string &name,
                                           const std::string &reason = "");

// A checksum list that cannot be used, and why: error 18.
[[noreturn]] void report_unusable_list(const std::string &list_name, const std::string &reason);

// A join whose pieces do not add up to its list's length: error 19.
[[noreturn]] void report_wrong_total(int64_t joined, const std::string &list_name, int64_t listed);

// The errors reported so far (stops at 255): the checks before a batch
// run's split ask it.
uint8_t errors_reported();

// A run starts with none reported.
void forget_reported_errors();

// A remark on standard error that is no error: not counted, no bell.
void report_note(const std::string &text);

// Standard output lost some of the run's text; `reason` is the system's.
void report_output_failure(const std::string &reason);
