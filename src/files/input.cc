#include "files/input.h"

#include "platform/disk.h"
#include "run/errors.h"
#include "run/settings.h"

void open_input()
{
    settings.in_file = open_for_reading(settings.in_name);
    if (settings.in_file == NO_FILE) {
        report_error(ERROR_INPUT_NOT_FOUND);
        settings.in_name.clear();
    }
}
