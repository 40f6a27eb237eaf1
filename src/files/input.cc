#include "files/input.h"

#include "core/errors.h"
#include "core/settings.h"
#include "platform/disk.h"

void open_input()
{
    settings.in_file = open_for_reading(settings.in_name);
    if (settings.in_file == NO_FILE) {
        report_error(ERROR_INPUT_NOT_FOUND);
        settings.in_name.clear();
    }
}

int64_t measure_input()
{
    int64_t length = file_length(settings.in_file);
    if (length < 0)
        report_fatal_error(ERROR_READING_INPUT);
    return length;
}

void close_input()
{
    if (settings.in_file != NO_FILE)
        close_file(settings.in_file);
    settings.in_file = NO_FILE;
}
