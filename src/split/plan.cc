#include "split/plan.h"

#include "core/series_numbers.h"
#include "core/settings.h"

static int64_t divide_rounding_up(int64_t length, int64_t divisor)
{
    return length / divisor + (length % divisor != 0 ? 1 : 0);
}

int64_t outputs_needed(int64_t size, int16_t count, int64_t length)
{
    if (size == 0)
        return count;
    int64_t needed = divide_rounding_up(length, size);
    return needed < 1 ? 1 : needed;
}

SplitPlan plan_pieces(int64_t size, int16_t count, int64_t length)
{
    SplitPlan plan;
    plan.length = length;
    plan.piece_size = size;
    if (size != 0 && length == UNKNOWN_LENGTH) {
        // A stream gets the finishing questions of a series.
        plan.output_count = 0;
    } else if (size != 0) {
        int64_t needed = divide_rounding_up(length, size);
        plan.output_count = static_cast<int16_t>(needed > MAX_FILE_COUNT ? MAX_FILE_COUNT : needed);
    } else if (length == 0) {
        // Pieces of 0 bytes would cut nothing: a pseudo-file that says it is
        // empty goes whole into the first output, whatever it holds.
        plan.piece_size = UNLIMITED_SIZE;
        plan.output_count = count;
    } else {
        plan.piece_size = divide_rounding_up(length, count);
        plan.output_count = count;
        plan.size_from_count = true;
    }
    return plan;
}

bool plan_split(int64_t size, int16_t count, int64_t length, int64_t first_number, SplitPlan &plan,
                ErrorCode &refusal)
{
    if (size == 0 && length == UNKNOWN_LENGTH) {
        refusal = ERROR_COUNT_NEEDS_LENGTH;
        return false;
    }
    // Without a disk pause every output needs a name of its own.
    if (!settings.pause_for_disk && length != UNKNOWN_LENGTH &&
        runs_past_last_number(first_number, outputs_needed(size, count, length))) {
        refusal = ERROR_PAST_LAST_NUMBER;
        return false;
    }
    plan = plan_pieces(size, count, length);
    return true;
}
