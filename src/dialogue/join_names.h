// The names of a join: the first piece and the output, asked for when the
// command line lacks them, and the output made with the overwrite question.
#pragma once

#include "files/join_pieces.h"

// Makes the output `out_name` names; "-" is standard output when
// `dash_is_standard_output`, and the null device is opened as it is. An
// output that is part of the series is error 9. When the name is taken:
// message 7, and in the dialogue the overwrite question (DECLINED on no);
// in batch mode it is TAKEN, and nothing is touched.
OutputOutcome create_join_output(JoinState &join, bool dash_is_standard_output);

// Asks for whichever name is missing, and for the output again when the
// user declined the one given (`output_declined`); returns with the output
// open and the first piece open, or under the disk pause named.
void ask_join_names(JoinState &join, bool output_declined);
