// The questions for the two names.
#pragma once

// Asks for whichever of the two names is empty; returns when both are set
// and an output is open. Ends the run on an empty name where one is needed.
void ask_names();

// Asks for a new series name until an output is open, as after a declined name.
void ask_series_name();

// The floppy question: true when the user wants the disk pause.
bool ask_pause_question();
