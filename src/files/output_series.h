// The output series: naming each output, creating it, and closing it.
#pragma once

#include <cstdint>
#include <string>

// names_a_drive and last_component_start: the platform's rules for names.
#include "platform/paths.h"
// output_name and the last number: the rules of the numbers.
#include "core/series_numbers.h"

// The directory of the file `name`, as the name gives it ("." for none):
// without its last separator, unless that is all of a root ("/", "E:\\").
std::string directory_of(const std::string &name);

// A series' name read as its base and the number its extension gives.
struct SeriesName {
    std::string base;         // the name without its extension
    int64_t first_number;     // the extension read as a number; 1 without one, 0 for a negative one
    bool has_extension;
};

// The extension begins at the first point of the last component. A point
// that begins the component begins it too when `leading_point_begins_extension`
// (a series the user names: .profile is the series "" from number 0), not
// for the name of an input or a piece (.profile, .profile.001: the series
// .profile).
SeriesName read_series_name(const std::string &name, bool leading_point_begins_extension);

// Cuts a name short at the first "." of its last component.
void cut_at_extension(std::string &name);

// True when a series name is the name of a directory, not of a series: its
// last component is empty (it ends in a separator, or is a drive alone), "."
// or "..".
bool names_a_directory(const std::string &series);

// Starts the series `out_name` names: the series, its base, and the number
// of its first output, taken from the point of its last component (1
// without one), plus 1 once outputs exist. A name of a directory puts the
// series there under the input's name, with no extension.
void begin_series();

// Puts the name of the series' next output in `output_name`: the base, a
// point, and the last three digits of its number. Without a disk pause a
// number past 999 ends the run with error 13.
void name_next_output();

// True when the directory entry `name` is the input or an output of this run.
bool is_file_of_this_run(const std::string &name);

// Creates the output `output_name` names, leaving it in `out_file`, and
// under fit-to-disk measures its disk's free space; false, with nothing done,
// when a directory entry of that name is in the way. Any other failure is
// error 9.
bool create_output_unless_taken();

// The same when nothing may be in the way: a taken name is error 9 too.
void create_output();

// Closes the current output, if one is open; a failure is error 9.
void close_output();

// After a completed run: a note when the name after the last output is a
// piece some earlier run left, which joining the series would take in, and
// without a list of this run's, when a list some earlier run left is there.
void note_stale_piece();
