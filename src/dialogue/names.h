// The questions for the two names.
#pragma once

#include <optional>

#include "files/checksum_list.h"
#include "files/input.h"
#include "files/output_series.h"

// Asks for the input while none is open, then for the series unless the
// first output, `tried` with the name from the command line, is open; a
// series named there that waited for the input is tried first. Returns the
// first output's opening, once it is open. Ends the run on an empty name
// where one is needed.
OutputOpening ask_names(OpenInput &input, OutputSeries &series, ChecksumList &list,
                        std::optional<OutputOpening> tried);

// Asks for a new series name until an output is open, as after a declined
// name; returns that output's opening.
OutputOpening ask_series_name(OpenInput &input, OutputSeries &series, ChecksumList &list);

// The floppy question: true when the user wants the disk pause.
bool ask_pause_question();
