#include "files/input.h"

#include "core/errors.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/paths.h"

bool open_input()
{
    std::string refusal;
    run_state.in_file = NO_FILE;
    if (settings.input_is_stream) {
        run_state.in_file = open_standard_input();
        // Standard input carries the data, so the keys come from the terminal.
        if (run_state.in_file != NO_FILE)
            take_keys_from_terminal();
    } else if (names_a_device(settings.in_name)) {
        refusal = DEVICE_NAME_REASON;
    } else {
        run_state.in_file = open_for_reading(settings.in_name);
    }
    if (run_state.in_file == NO_FILE) {
        report_error(ERROR_INPUT_NOT_FOUND, shown_input_name(), refusal);
        return false;
    }
    return true;
}

int64_t measure_input()
{
    if (settings.input_is_stream)
        return UNKNOWN_LENGTH;
    int64_t length = file_length(run_state.in_file);
    if (length < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    return length;
}

void close_input()
{
    if (run_state.in_file != NO_FILE)
        close_file(run_state.in_file);
    run_state.in_file = NO_FILE;
}
