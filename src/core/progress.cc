/*
 * Keeps the byte count of a piece and, on a terminal, draws its status line. start_progress stamps
 * the clock, then add_progress is called as bytes move and compares the time with those stamps.
 */
#include "core/progress.h"

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "platform/console.h"
#include "platform/process.h"

constexpr int64_t SHOW_AFTER_MS = 1000;
constexpr int64_t REDRAW_MS = 250;

// 1000 bytes to the K, as the sizes the user gives.
static std::string in_human_units(int64_t bytes)
{
    static const char *const UNITS[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1000 && unit + 1 < sizeof UNITS / sizeof UNITS[0]) {
        value /= 1000;
        ++unit;
    }
    // Three digits for values from 1 up: 1234567 bytes show as 1.23 MB, 12345678 as 12.3 MB. Plain
    // bytes have no decimals.
    const char *format = unit == 0 ? "%.0f %s" : value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s";
    char text[32];
    std::snprintf(text, sizeof text, format, value, UNITS[unit]);
    return text;
}

PieceProgress start_progress(int64_t allowance)
{
    PieceProgress piece;
    piece.allowance = allowance;
    if (output_is_terminal())
        piece.started_ms = piece.last_shown_ms = elapsed_milliseconds();
    return piece;
}

void add_progress(PieceProgress &piece, int64_t moved)
{
    // Counted before the terminal check, so the total is right when nothing is drawn.
    piece.written += moved;
    if (!output_is_terminal())
        return;
    int64_t now = elapsed_milliseconds();
    // The first test also keeps the divisor of the rate below from being zero.
    if (now - piece.started_ms < SHOW_AFTER_MS || now - piece.last_shown_ms < REDRAW_MS)
        return;
    piece.last_shown_ms = now;
    std::string line = in_human_units(piece.written);
    if (piece.allowance > 0 && piece.allowance != UNLIMITED_SIZE)
        line += " of " + in_human_units(piece.allowance);
    // The average since the piece began: 5000000 bytes in 2000 ms give 2.50 MB/s.
    line += ", " + in_human_units(piece.written * 1000 / (now - piece.started_ms)) + "/s";
    show_status(line);
}
