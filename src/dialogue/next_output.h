// Opening the next output of the series, with the disk pause and the
// overwrite question on the way.
#pragma once

#include <cstdint>
#include <string>

#include "files/checksum_list.h"
#include "files/input.h"
#include "files/output_series.h"
#include "platform/file_handle.h"

// Names, confirms and creates the next output of `series`, leaving it open,
// with the checksum list and the recovery files' names claimed on the way.
// DECLINED when the user declined a name: a new series name is needed.
// TAKEN in batch mode when the name is taken: nothing is open.
OutputOpening open_next_output(OpenInput &input, OutputSeries &series, ChecksumList &list);

// After message 7 for `name`: true when the user let it be deleted, and it
// was. Neither the input nor a file of this run is ever offered.
bool may_write_over(const CreatedFiles &created, FileHandle input, const std::string &name);

// Creates the output `output.name` names; when the name is taken, message 7
// and, in the dialogue, the overwrite question (DECLINED on no); in batch
// mode a taken name is TAKEN, with nothing opened.
OutputOpening create_output_or_ask(OpenOutput &output, CreatedFiles &created, FileHandle input);

// The line that names the output being written.
void announce_output(const OpenOutput &output);

// Opens a recovery file (/R) of `series` for `size` bytes (0 when not known
// yet) and announces it. Under the disk pause it comes with its own disk
// prompt and the checks of a piece's name there, and under fit-to-disk a
// disk without room for it brings the prompt again; `name` then says where
// it was made. NO_FILE when the create fails, the failure noted.
FileHandle open_recovery_output(OutputSeries &series, ChecksumList &list, FileHandle input, std::string &name,
                                int64_t size);
