// The console: keys in, text out.
#pragma once

#include <string>
#include <string_view>

// KEY_BACKSPACE, KEY_ENTER and KEY_ESC: what read_key gives for those keys.
#include "platform/keys.h"

// Looks at what the standard streams are; called once at start-up, after
// the process has made sure descriptors 0, 1 and 2 are open.
void setup_console();

// Takes keys from the controlling terminal instead of standard input, which
// carries the data; without one, every key reads as Esc.
void take_keys_from_terminal();

// Waits for one key and returns its code, 0 to 255, without echo. The end of
// standard input, or a failed read, arrives as Esc. Standard output is
// flushed first, so the question is out before its answer is read.
int read_key();

// Removes the current row of a terminal and leaves the cursor in column 1;
// writes nothing when standard output is not a terminal.
void erase_line();

void write_out(std::string_view text);
// Flushes standard output first, so a log of both streams keeps their order.
void write_err(std::string_view text);

// Writes out what standard output holds.
void flush_out();

// Sends every text meant for standard output to standard error from now
// on, unbuffered, so standard output carries only the bytes of a join.
void send_texts_to_errors();

// True when standard output is a terminal, where a status line can show.
bool output_is_terminal();

// A line of progress on the terminal's current row, rewritten in place;
// whatever is written next, and the end of the process, erase it first.
void show_status(std::string_view text);
// Erases the status line, if one shows.
void erase_status();

// The system's text for the first write to standard output that failed, or
// "" when every write went through. Flushes first.
std::string standard_output_failure();

// For the signal handlers: puts the terminal back as it was when a key wait
// changed it, and returns whether it had; then, after the process is
// continued, back into the mode of a key wait still going on, once the
// process is in the foreground. Both are safe in a signal handler.
bool leave_raw_mode();
void return_to_raw_mode();

// For the handler of a signal that ends the run: the terminal as it was, the
// status line erased and standard output's buffer written out, so a log
// names every output begun. Safe in a signal handler.
void settle_console_at_signal();
