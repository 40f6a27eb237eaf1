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
void open_next_output();
