#include "core/errors.h"

#include "core/settings.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/process.h"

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
    case ERROR_COUNT_NEEDS_LENGTH: return "The number of files needs an input of known length";
    case ERROR_PAST_LAST_NUMBER: return "The output files would run past number 999";
    default: return "";
    }
}

static void write_message(int code, const std::string &failed_file)
{
    settings.error_count = count_up(settings.error_count);
    if (code == ERROR_USAGE)
        write_err(USAGE_TEXT);
    else if (code == ERROR_OUTPUT_EXISTS)
        write_err(settings.out_name + " already exists.\a\n");
    else
        write_err(std::string(error_message(code)) + "\a\n");
    // Redirected, the messages stay as they always were, for the scripts
    // that read them.
    if (!failed_file.empty() && errors_go_to_terminal())
        write_err("splynt: " + failed_file + ": " + last_failure_reason() + "\n");
}

void report_error(ErrorCode code, const std::string &failed_file)
{
    write_message(code, failed_file);
}

void report_fatal_error(FatalError code, const std::string &failed_file)
{
    write_message(code, failed_file);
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
