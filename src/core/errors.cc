/*
 * Turns error codes into text on standard error and keeps the count of errors. Errors, fatal or
 * not, pass through write_message, which counts first, then picks the form of the message and adds
 * a line with the reason if a file is named. The fatal reports then call end_failed_run, so their
 * message must be written before it. Notes and output failures bypass write_message and leave the
 * count alone.
 */
#include "core/errors.h"

#include "core/settings.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/paths.h"
#include "platform/process.h"

const char USAGE_TEXT[] =
    "\n\nSyntax: SPLYNT inname.ext outname [/LPEDFVX][Nxxx][Sxxx][Rn]\n"
    "        SPLYNT /J piece.001 outname [/FVX]\n\n"
    "Correct options are: /L - line end   /P - page end   /E - end of file\n"
    "     /D - Duplicates /F - Floppy     /X - batch file /N - #  /S - size\n"
    "     /V - checksums  /J - join       /R - recovery\a\n";

const char DEVICE_NAME_REASON[] = "a device name";

// One count for the whole process; code that performs several runs in one process has to reset it
// between them.
static uint8_t error_count = 0;

uint8_t errors_reported()
{
    return error_count;
}

void forget_reported_errors()
{
    error_count = 0;
}

static const char *error_message(int code)
{
    // Codes whose text begins with a name or is put together by the caller fall to the empty
    // default; write_message deals with them before it asks here.
    switch (code) {
    case ERROR_TOO_MANY_NAMES: return "Too many filenames on the command line";
    case ERROR_UNKNOWN_OPTION: return "Unknown command line option - ";
    case ERROR_NAME_TOO_LONG: return "Command line filename too long";
    case ERROR_INPUT_NOT_FOUND: return "Input file not found";
    case ERROR_FILE_COUNT: return "Error in number of files parameter";
    case ERROR_MAX_SIZE: return "Error in maximum size parameter";
    case ERROR_NO_LIMIT_IN_BATCH: return "You must include /F, /S or /N if you have the /X option";
    case ERROR_WRITING_OUTPUT: return "Error writing output file";
    case ERROR_NAMES_IN_BATCH: return "You must have correct file names with /X option";
    case ERROR_READING_INPUT: return "Error reading input file";
    case ERROR_COUNT_NEEDS_LENGTH: return "The number of files needs an input of known length";
    case ERROR_PAST_LAST_NUMBER: return "The output files would run past number 999";
    case ERROR_RECOVERY_COUNT: return "Error in number of recovery pieces";
    case ERROR_NOT_FOR_JOIN: return "A join takes no /S, /N, /L, /P, /E, /D or /R option";
    default: return "";
    }
}

// The part after the name, for the messages that begin with one.
static const char *named_message(int code)
{
    // The empty default is a signal: write_message takes it to mean that the code has no message
    // of this form. A new code that begins with a name needs its case here.
    switch (code) {
    case ERROR_OUTPUT_EXISTS: return " already exists.";
    case ERROR_NO_CHECKSUM_LIST: return " is not there: /V checks against the checksum list";
    case ERROR_PIECE_MISSING: return " is missing from the series";
    case ERROR_PIECE_DAMAGED: return " does not match the checksum list";
    case ERROR_LIST_UNUSABLE: return " cannot be used: ";
    default: return "";
    }
}

void report_reason(const std::string &name, const std::string &reason)
{
    write_err("splynt: " + name_in_reason(name) + ": " + reason + "\n");
}

static void write_message(int code, const std::string &failed_file, const std::string &reason,
                          const std::string &name = "", const std::string &detail = "")
{
    // The count stops at 255. A plain increment would wrap to 0 there, and a run with 256 errors
    // would seem to have none.
    error_count = count_up(error_count);
    if (code == ERROR_USAGE)
        write_err(USAGE_TEXT);
    else if (code == ERROR_WRONG_TOTAL)
        write_err(detail + "\a\n");
    else if (*named_message(code) != '\0')
        write_err(name + named_message(code) + detail + "\a\n");
    else
        write_err(std::string(error_message(code)) + "\a\n");
    // A log of a run in cron or CI needs the reason as much as a terminal.
    if (!failed_file.empty())
        report_reason(failed_file, reason.empty() ? last_failure_reason() : reason);
}

void report_error(ErrorCode code, const std::string &failed_file, const std::string &reason)
{
    write_message(code, failed_file, reason);
}

void report_fatal_error(FatalError code, const std::string &failed_file, const std::string &reason)
{
    write_message(code, failed_file, reason);
    end_failed_run();
}

void report_named_error(ErrorCode code, const std::string &name)
{
    write_message(code, "", "", name);
}

void report_named_fatal_error(FatalError code, const std::string &name, const std::string &reason)
{
    // No file is passed on, so write_message adds no reason line. Unlike in report_fatal_error, an
    // empty reason here means no line at all, not the system's reason.
    write_message(code, "", "", name);
    if (!reason.empty())
        report_reason(name, reason);
    end_failed_run();
}

void report_unusable_list(const std::string &list_name, const std::string &reason)
{
    // The reason goes in as the detail, so it ends the message's own line after "cannot be used:
    // ".
    write_message(ERROR_LIST_UNUSABLE, "", "", list_name, reason);
    end_failed_run();
}

void report_wrong_total(int64_t joined, const std::string &list_name, int64_t listed)
{
    // With 900 bytes joined and 1000 listed, the line reads "The pieces joined hold 900 bytes,
    // but", the list's name, "says 1000".
    write_message(ERROR_WRONG_TOTAL, "", "", "",
                  "The pieces joined hold " + std::to_string(joined) + " bytes, but " + list_name + " says " +
                      std::to_string(listed));
    end_failed_run();
}

void report_note(const std::string &text)
{
    write_err("Note: " + text + "\n");
}

void report_output_failure(const std::string &reason)
{
    report_reason("standard output", reason);
}
