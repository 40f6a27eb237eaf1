#include "split/plan.h"

#include "core/settings.h"

static int64_t divide_rounding_up(int64_t length, int64_t divisor)
{
    return length / divisor + (length % divisor != 0 ? 1 : 0);
}

bool plan_split(int64_t length)
{
    if (settings.max_size != 0 && length == UNKNOWN_LENGTH) {
        // The count only chooses the finishing questions: those of a series.
        settings.file_count = 0;
    } else if (settings.max_size != 0) {
        int64_t count = divide_rounding_up(length, settings.max_size);
        // The count only chooses the finishing questions.
        settings.file_count = static_cast<int16_t>(count > MAX_FILE_COUNT ? MAX_FILE_COUNT : count);
    } else if (length == UNKNOWN_LENGTH) {
        return false;
    } else if (length == 0) {
        // Pieces of 0 bytes would cut nothing: a pseudo-file that says it is
        // empty goes whole into the first output, whatever it holds.
        settings.max_size = UNLIMITED_SIZE;
    } else {
        settings.max_size = divide_rounding_up(length, settings.file_count);
    }
    return true;
}
