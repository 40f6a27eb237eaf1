#pragma once

// Fixes `max_size` and `file_count` from the input's length, asking for one
// of them when neither is set.
void plan_split();
