/*
 * Builds a throttled status line for the piece being copied, from a start time and allowance that
 * start_progress stores and note_progress reads. Start must therefore run before the first note of
 * each piece, or rate and limit belong to the previous one.
 */
#include "split/progress.h"

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "platform/console.h"
#include "platform/process.h"

constexpr int64_t SHOW_AFTER_MS = 1000;
constexpr int64_t REDRAW_MS = 250;

static int64_t piece_started_ms = 0;
static int64_t last_shown_ms = 0;
static int64_t piece_allowance = 0;

// 1000 bytes to the K, as the sizes the user gives.
static std::string in_human_units(int64_t bytes)
{
    static const char *const UNITS[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Stops at the last unit, so the index stays inside the table.
    while (value >= 1000 && unit + 1 < sizeof UNITS / sizeof UNITS[0]) {
        value /= 1000;
        ++unit;
    }
    // Keeps about three digits: 1234567 is divided twice to 1.234567 and prints as "1.23 MB".
    const char *format = unit == 0 ? "%.0f %s" : value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s";
    char text[32];
    std::snprintf(text, sizeof text, format, value, UNITS[unit]);
    return text;
}

void start_progress(int64_t allowance)
{
    if (!output_is_terminal())
        return;
    piece_started_ms = elapsed_milliseconds();
    last_shown_ms = piece_started_ms;
    piece_allowance = allowance;
}

void note_progress(int64_t written)
{
    if (!output_is_terminal())
        return;
    int64_t now = elapsed_milliseconds();
    // The first test also keeps the rate's divisor below at 1000 or more, never zero.
    if (now - piece_started_ms < SHOW_AFTER_MS || now - last_shown_ms < REDRAW_MS)
        return;
    last_shown_ms = now;
    std::string line = in_human_units(written);
    if (piece_allowance > 0 && piece_allowance != UNLIMITED_SIZE)
        line += " of " + in_human_units(piece_allowance);
    line += ", " + in_human_units(written * 1000 / (now - piece_started_ms)) + "/s";
    show_status(line);
}
