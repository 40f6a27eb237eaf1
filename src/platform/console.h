// The console: keys in, text out, and the end of the process.
#pragma once

#include <string_view>

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;

// Sets the buffering of the standard streams and the signal handling that
// keeps the terminal sane; called once at start-up.
void setup_console();

// Waits for one key and returns its code, 0 to 255, without echo. The end of
// standard input, or a failed read, arrives as Esc.
int read_key();

// Removes the current row of a terminal and leaves the cursor in column 1;
// writes nothing when standard output is not a terminal.
void erase_line();

void write_out(std::string_view text);
void write_err(std::string_view text);

// Ends the process through the normal exit path: standard output is flushed
// and every open file is closed.
[[noreturn]] void end_process(int status);
