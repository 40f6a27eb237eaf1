// A plain model of the split loop, for comparing the program against: it
// cuts an in-memory input exactly as the block rules say, with no disks and
// no dialogue, and returns every piece the run would make, empty ones too.
//
// What it checks on its own: it reads the input a real block at a time into
// a buffer and copies bytes, with the rules written out afresh (the
// boundary search, the carry, the trailing run, the mark), so the program's
// positions-only engine, its whole-block transfers and its kernel copies are
// held against a plain loop. What it shares with the program: the reading
// of those rules, and the constants 31744 and 5000 (written out again here,
// not taken from the program). It knows no names, messages, questions or
// disk pauses, nor an input that grows or shrinks: tests check those.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> reference_split(const std::string &input, int64_t max_size,
                                         bool cut_at_line, bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups);

// The same sized to disks, as fit-to-disk gives: output k (from 0) may take
// sizes[k], the free space of its disk, and the last size holds for every
// later output. A piece must fit its disk, so there the boundary search
// starts at the last byte within the allowance, and no shortfall of one
// piece is added to the next disk's allowance.
std::vector<std::string> reference_split(const std::string &input,
                                         const std::vector<int64_t> &sizes, bool cut_at_line,
                                         bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups);
