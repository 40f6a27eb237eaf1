// The questions that settle how the input is cut.
#pragma once

// Sets `max_size` or `file_count` to a value other than 0.
void ask_limit();

// Page or line ends for a series; end-of-file mark or trailing duplicates
// for a single output.
void ask_finishing();
