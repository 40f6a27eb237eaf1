// The questions that settle how the input is cut.
#pragma once

struct SplitPlan;

// Sets `max_size` or `file_count` to a value other than 0, the other to 0.
void ask_limit();

// Page or line ends for a series; end-of-file mark or trailing duplicates
// for a single output, as `plan` makes them.
void ask_finishing(const SplitPlan &plan);
