// Opening the next output of the series, with the disk pause and the
// overwrite question on the way.
#pragma once

// Names, confirms and creates the next output, leaving it in `out_file`.
// Returns false when the user declined the name: `out_name` is then empty
// and a new series name is needed. In batch mode a taken name opens nothing.
bool open_next_output();
