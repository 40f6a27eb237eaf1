// The program flow: one whole run, in its fixed order.
#pragma once

#include <cstdint>

#include "files/checksum_list.h"
#include "files/input.h"
#include "files/output_series.h"
#include "split/plan.h"

// One whole run, from the banner to the last output closed; returns the
// exit status of a completed run.
int run_program(int count, const char *const *arguments);

// Asks for a limit when none is set (in batch mode too, where fit-to-disk
// found no free space on the disk of the `first` output), measures the
// input once and plans the split of `series`, whose first output is named.
SplitPlan settle_limits(const OpenInput &input, const OutputSeries &series, const OutputOpening &first);

// Copies the input into the series, piece after piece, from the first
// output (open) to the last (closed), moving on between two pieces.
void split_into_series(OpenInput &input, OutputSeries &series, ChecksumList &list, const SplitPlan &plan);
