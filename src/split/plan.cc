#include "split/plan.h"

#include "dialogue/command_line.h"
#include "dialogue/questions.h"
#include "platform/disk.h"
#include "run/errors.h"
#include "run/settings.h"

static int64_t divide_rounding_up(int64_t length, int64_t divisor)
{
    return length / divisor + (length % divisor != 0 ? 1 : 0);
}

void plan_split()
{
    if (settings.max_size == 0 && settings.file_count == 0)
        ask_limit();
    int64_t length = file_length(settings.in_file);
    if (length < 0)
        report_error(ERROR_READING_INPUT);
    if (settings.max_size != 0) {
        int64_t count = divide_rounding_up(length, settings.max_size);
        // The count only chooses the finishing questions.
        settings.file_count = static_cast<int16_t>(count > MAX_FILE_COUNT ? MAX_FILE_COUNT : count);
    } else if (length == 0) {
        // Pieces of 0 bytes would cut nothing: a pseudo-file that says it is
        // empty goes whole into the first output, whatever it holds.
        settings.max_size = UNLIMITED_SIZE;
    } else {
        settings.max_size = divide_rounding_up(length, settings.file_count);
    }
}
