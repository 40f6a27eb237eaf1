// The output series: naming each output, creating it, and closing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk.h"
// names_a_drive and last_component_start: the platform's rules for names.
#include "platform/paths.h"
// output_name and the last number: the rules of a series' numbers.
#include "core/series_numbers.h"

// An output being written: its full name, and its file while it is open.
struct OpenOutput {
    std::string name;
    FileHandle file = NO_FILE;
};

// Every output this run created, so that a series that wraps after 1000
// names never offers to delete its own pieces; and their names: on FAT a
// file's inode number changes once the kernel forgets it, so an output of
// this run is known by its name as well.
struct CreatedFiles {
    std::vector<FileIdentity> identities;
    std::vector<std::string> names;
};

// Under the disk pause, from the first pause on: where each later disk
// must be mounted (a mount point, a drive), and the series' directory below
// it there; no root when the first disk was the system's own and was taken
// as it is, so no later pause tests a mount.
struct DiskMount {
    std::string root;
    std::string below;
};

// The output series of a split, as far as it has come.
struct OutputSeries {
    // The series: out_name as given, or in the directory it names, the
    // input's name there.
    std::string series;
    std::string base;          // the series without its extension
    int64_t next_number = 0;   // number of the series' next output (its last 3 digits show)
    OpenOutput current;        // the output being written
    CreatedFiles created;
    DiskMount disk;
    // The series whose recovery files' names were claimed before its first
    // piece, so none is found taken only after the pieces are written.
    std::string recovery_claimed_base;
    bool resume_asked = false; // the first disk's list was looked at for a split to go on
};

// What came of making an output: it is open; or its name was taken and
// nothing was done (no question asked, or in batch mode none may be); or the
// user would not have the file there written over. Under fit-to-disk an
// open output comes with its disk's free space (`room`), measured after the
// checksum list took its own.
enum class OutputOutcome { OPENED, TAKEN, DECLINED };
struct OutputOpening {
    OutputOutcome outcome = OutputOutcome::TAKEN;
    int64_t room = 0;
};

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
void begin_series(OutputSeries &series);

// Names the series' next output (`current`): the base, a point, and the
// last three digits of its number. Without a disk pause a number past 999
// ends the run with error 13.
void name_next_output(OutputSeries &series);

// True when the directory entry `name` is the open `input` or a file this
// run created.
bool is_file_of_this_run(const CreatedFiles &created, FileHandle input, const std::string &name);

// Creates the output `output.name` names, leaving it open, and under
// fit-to-disk measures its disk's free space; TAKEN, with nothing done,
// when a directory entry of that name is in the way. Any other failure is
// error 9.
OutputOpening create_output_unless_taken(OpenOutput &output, CreatedFiles &created);

// The same when nothing may be in the way: a taken name is error 9 too.
OutputOpening create_output(OpenOutput &output, CreatedFiles &created);

// Closes the output, if it is open; a failure is error 9.
void close_output(OpenOutput &output);

// After a completed run: a note when the name after the last output is a
// piece some earlier run left, which joining the series would take in, and
// without a list of this run's, when a list some earlier run left is there.
void note_stale_piece(const OutputSeries &series, FileHandle input);
