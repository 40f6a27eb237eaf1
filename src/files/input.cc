/*
 * Gets the split its input, a named file or standard input, as one handle that is opened, measured
 * and closed here; a failed open leaves it at NO_FILE.
 */
#include "files/input.h"

#include "core/errors.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/paths.h"

bool open_input(OpenInput &input)
{
    std::string refusal;
    input.file = NO_FILE;
    if (settings.input_is_stream) {
        input.file = open_standard_input();
        // Standard input carries the data, so the keys come from the terminal.
        if (input.file != NO_FILE)
            take_keys_from_terminal();
    } else if (names_a_device(settings.in_name)) {
        // Nothing is opened, so the handle stays NO_FILE and the check below reports this reason.
        refusal = DEVICE_NAME_REASON;
    } else {
        input.file = open_for_reading(settings.in_name);
    }
    if (input.file == NO_FILE) {
        report_error(ERROR_INPUT_NOT_FOUND, shown_input_name(), refusal);
        return false;
    }
    return true;
}

int64_t measure_input(const OpenInput &input)
{
    // Decided by the setting, so even standard input redirected from a regular file has no known
    // length.
    if (settings.input_is_stream)
        return UNKNOWN_LENGTH;
    int64_t length = file_length(input.file);
    if (length < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    return length;
}

void close_input(OpenInput &input)
{
    if (input.file != NO_FILE)
        close_file(input.file);
    // Makes a second close do nothing.
    input.file = NO_FILE;
}
