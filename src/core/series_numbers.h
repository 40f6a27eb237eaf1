// The numbers of a series' names: three digits after the base and a point,
// 000 to 999, where a disk pause lets them come round again.
#pragma once

#include <cstdint>
#include <string>

// The highest number a name shows before the series wraps to 000.
constexpr int64_t LAST_OUTPUT_NUMBER = 999;

// True when `count` outputs numbered on from `first` need a number past the
// last: on one disk the series would meet its own first pieces, and 000
// sorts first.
bool runs_past_last_number(int64_t first, int64_t count);

// The number after `number` where the names come round: 000 follows 999.
int64_t number_after(int64_t number);

// The base, a point and the number's last three digits.
std::string output_name(const std::string &base, int64_t number);

// The lines that say why, after error 13: before the split, for `count`
// pieces from `first`, and on the way, for the next piece's `number`.
std::string past_last_number_reason(int64_t count, int64_t first);
std::string next_number_reason(int64_t number);

// Why the recovery files refuse a series whose names came round.
std::string names_came_round_reason();
