#include "split/plan.h"

#include "core/settings.h"

static int64_t divide_rounding_up(int64_t length, int64_t divisor)
{
    return length / divisor + (length % divisor != 0 ? 1 : 0);
}

int64_t outputs_needed(int64_t length)
{
    if (settings.max_size == 0)
        return settings.file_count;
    int64_t count = divide_rounding_up(length, settings.max_size);
    return count < 1 ? 1 : count;
}

// Without a disk pause every output needs a name of its own: past number 999
// the series would wrap to 000, which sorts first.
static bool names_run_out(int64_t length, int64_t first_number)
{
    if (settings.pause_for_disk || length == UNKNOWN_LENGTH)
        return false;
    return first_number + outputs_needed(length) - 1 > LAST_OUTPUT_NUMBER;
}

bool plan_split(int64_t length, int64_t first_number, ErrorCode &refusal)
{
    if (settings.max_size == 0 && length == UNKNOWN_LENGTH) {
        refusal = ERROR_COUNT_NEEDS_LENGTH;
        return false;
    }
    if (names_run_out(length, first_number)) {
        refusal = ERROR_PAST_LAST_NUMBER;
        return false;
    }
    if (settings.max_size != 0 && length == UNKNOWN_LENGTH) {
        // The count only chooses the finishing questions: those of a series.
        settings.file_count = 0;
    } else if (settings.max_size != 0) {
        int64_t count = divide_rounding_up(length, settings.max_size);
        // The count only chooses the finishing questions.
        settings.file_count = static_cast<int16_t>(count > MAX_FILE_COUNT ? MAX_FILE_COUNT : count);
    } else if (length == 0) {
        // Pieces of 0 bytes would cut nothing: a pseudo-file that says it is
        // empty goes whole into the first output, whatever it holds.
        settings.max_size = UNLIMITED_SIZE;
    } else {
        settings.max_size = divide_rounding_up(length, settings.file_count);
        settings.size_from_count = true;
    }
    return true;
}
