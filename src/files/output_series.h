// Naming, confirming and creating each output file of the series.
#pragma once

#include <string>

// True when a name designates a disk: "X:" in front, or a directory in it.
bool names_a_drive(const std::string &name);

// Where the extension of a name may start: after its last "/".
std::size_t last_component_start(const std::string &name);

// Cuts a name short at the first "." of its last component.
void cut_at_extension(std::string &name);

// The name of the next output: the number after the series name's point (1
// without one), plus 1 once outputs exist, as three digits.
std::string next_output_name(const std::string &series, bool outputs_exist);

// Names, confirms and creates the next output, leaving it in `out_file`.
// Returns false when the user declined the name: `out_name` is then empty
// and a new series name is needed. In batch mode a taken name opens nothing.
bool open_next_output();

// True when the directory entry `name` is the input or an output of this run.
bool is_file_of_this_run(const std::string &name);

// After a completed run: a note when the name after the last output is a
// piece some earlier run left, which joining the series would take in.
void note_stale_piece();
