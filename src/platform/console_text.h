// For the console variants: standard output's block buffer and whether a
// status line shows, kept the same way on every system; each variant has
// its own ways of writing.
#pragma once

#include <csignal>
#include <cstddef>
#include <string_view>

// Block size of standard output when it is not a terminal.
constexpr std::size_t STDOUT_BLOCK = 512;

// A status line stands on the current row; a signal handler may read it.
extern volatile sig_atomic_t status_shown;

// Each variant's own: writes `text` where standard output's texts go; a
// failure is kept for standard_output_failure.
void put_out(std::string_view text);
// Each variant's own: true when those texts go out unbuffered, to a
// terminal or to standard error.
bool texts_unbuffered();
// Each variant's own: clears the row a status line stands on.
void clear_status_row();

// Writes `text` to standard output: at once when unbuffered, else through
// the block buffer.
void buffer_out(std::string_view text);

// For a signal handler: the buffered text not yet written, and the buffer
// emptied; nothing while a flush is under way, whose bytes may be out.
std::string_view take_unwritten_out();
