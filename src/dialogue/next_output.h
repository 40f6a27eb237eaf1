// Opening the next output of the series, with the disk pause and the
// overwrite question on the way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_handle.h"

// Names, confirms and creates the next output, leaving it in `out_file`.
// Returns false when the user declined the name: `out_name` is then empty
// and a new series name is needed. In batch mode a taken name opens nothing.
bool open_next_output();

// After message 7 for `name`: true when the user let it be deleted, and it
// was. Neither the input nor a file of this run is ever offered.
bool may_write_over(const std::string &name);

// Creates the output `output_name` names; when the name is taken, message 7
// and, in the dialogue, the overwrite question. False when nothing was
// opened: in batch mode, or declined (`out_name` is then empty).
bool create_output_or_ask();

// The line that names the output being written, when one is open.
void announce_output();

// Opens a recovery file (/R) for `size` bytes (0 when not known yet) and
// announces it. Under the disk pause it comes with its own disk prompt and
// the checks of a piece's name there, and under fit-to-disk a disk without
// room for it brings the prompt again; `name` then says where it was made.
// NO_FILE when the create fails, the failure noted.
FileHandle open_recovery_output(std::string &name, int64_t size);
