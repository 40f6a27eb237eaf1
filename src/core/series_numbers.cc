/*
 * Does the arithmetic of three-digit piece numbers, which wrap from 999 to 000, and words the
 * reasons for refusing to go past the end.
 */
#include "core/series_numbers.h"

bool runs_past_last_number(int64_t first, int64_t count)
{
    // `first` is itself one of the count: from 990, 10 pieces end at 999 and fit, 11 do not.
    return first + count - 1 > LAST_OUTPUT_NUMBER;
}

int64_t number_after(int64_t number)
{
    return (number + 1) % (LAST_OUTPUT_NUMBER + 1);
}

std::string output_name(const std::string &base, int64_t number)
{
    // Padded, then cut to three: 7 becomes "007", 1000 wraps to "000".
    std::string digits = "00" + std::to_string(number % (LAST_OUTPUT_NUMBER + 1));
    return base + "." + digits.substr(digits.size() - 3);
}

std::string past_last_number_reason(int64_t count, int64_t first)
{
    return std::to_string(count) + " pieces from number " + std::to_string(first) + " would run past " +
           std::to_string(LAST_OUTPUT_NUMBER);
}

std::string next_number_reason(int64_t number)
{
    return "the next piece would be number " + std::to_string(number);
}

std::string names_came_round_reason()
{
    return "the pieces' names come round again past " + std::to_string(LAST_OUTPUT_NUMBER) +
           ", and the recovery files name each piece once";
}
