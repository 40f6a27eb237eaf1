/*
 * Turns error codes into messages and decides which of them end the run. report_error counts the
 * error in the shared settings, writes its text and only then ends the run for a fatal code. Notes
 * and standard output failures are written without being counted and never end the run here.
 */
#include "run/errors.h"

#include <string>

#include "platform/console.h"
#include "platform/process.h"
#include "run/settings.h"

// Carries its own bell and line breaks, so report_error adds none.
const char USAGE_TEXT[] =
    "\n\nSyntax: SPLYNT inname.ext outname [/LPEDFX][Nxxx][Sxxx]\n\n"
    "Correct options are: /L - line end   /P - page end   /E - end of file\n"
    "     /D - Duplicates /F - Floppy     /X - batch file /N - #  /S - size\a\n";

static const char *error_message(int code)
{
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
    // A code without a text here still gives a bell and an empty line.
    default: return "";
    }
}

// For any other code report_error returns, and its caller must deal with the error.
static bool is_fatal(int code)
{
    return code == ERROR_WRITING_OUTPUT || code == ERROR_READING_INPUT || code == ERROR_USAGE;
}

void report_error(int code)
{
    // The count stays at 255 from the 255th error on; wrapped to 0 it would look like a run
    // without errors.
    settings.error_count = count_up(settings.error_count);
    std::string message;
    if (code == ERROR_USAGE)
        message = USAGE_TEXT;
    else if (code == ERROR_OUTPUT_EXISTS)
        message = settings.out_name + " already exists.\a\n";
    else
        message = std::string(error_message(code)) + "\a\n";
    write_err(message);
    if (is_fatal(code))
        end_failed_run();
}

void report_note(const std::string &text)
{
    write_err("Note: " + text + "\n");
}

void report_output_failure(const std::string &reason)
{
    write_err("splynt: standard output: " + reason + "\n");
}
