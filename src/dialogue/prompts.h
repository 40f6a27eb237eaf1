// The three primitives every question of the dialogue goes through.
#pragma once

#include <string>
#include <string_view>

// Writes `question` and " (F/S) ", waits for one of the two keys (in either
// case) and echoes it; returns true for `first`. Esc ends the run.
bool ask_choice(const std::string &question, char first, char second);

bool ask_yes_no(const std::string &question);

// A small line editor: reads up to `max` keys into `line`, ending at Enter or
// at the `max`th key. With `digits_only`, only 0 to 9, "." and the keys of
// `also_taken` are taken. Returns the first character, 0 for an empty line.
// Esc ends the run.
char read_line(std::string &line, std::size_t max, bool digits_only,
               std::string_view also_taken = "");

// A name typed at a name prompt, into `name`: a pair of quotes around the
// whole answer, as a pasted or dropped name comes, is dropped.
void read_name(std::string &name);
