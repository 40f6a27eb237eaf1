// A join: the pieces of a series put back together into one file.
#pragma once

// The run of /J after the command line: names, the pieces in number order,
// the output closed; a join that fails ends the run in its error.
void join_series();
