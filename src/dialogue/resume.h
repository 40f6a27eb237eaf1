// A split under the disk pause that goes on where an interrupted run of the
// same series stopped: after the last piece its checksum list names.
#pragma once

#include "files/checksum_list.h"
#include "files/input.h"
#include "files/output_series.h"

// At the first pause of a split with a checksum list, once: when the disk
// in place holds this series' list marked "so far", whose pieces are there
// (all but one at most, whose length the list's total then gives) and which
// names fewer bytes than the input holds, asks whether to go on after its
// last piece. On yes the input's first bytes are checked against the listed
// digests (read, never written; a mismatch is error 18), and the run goes
// on with the next number from the byte after them (`input.start`), the
// list carried on.
bool offer_to_go_on(OpenInput &input, OutputSeries &series, ChecksumList &list);
