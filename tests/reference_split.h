// A plain model of the split, for comparing the program against: it cuts an
// in-memory input as the rules say, with no disks and no dialogue, and
// returns every piece the run would make, empty ones too.
//
// What it checks on its own: it works on the whole input at once, with the
// rules written out afresh (the boundary search, the carry, the trailing
// run, the mark), so the program's block reads, held bytes, whole-block
// transfers and kernel copies are held against a plain loop over positions.
// What it shares with the program: the reading of those rules, and the
// window of 1 MiB (written out again here, not taken from the program). It
// knows no names, messages, questions or disk pauses, nor an input that
// grows or shrinks: tests check those. It does say what the run notes about
// the pieces, for the tests to word.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What a run says beside the pieces the model makes: nothing is left out
// without a word.
struct ReferenceNotes {
    // Each piece (counted from 0) that a cut ended at its limit because no
    // delimiter lay within reach, and that reach.
    std::vector<std::pair<std::size_t, int64_t>> cut_inside;
    // Under /E, when input follows the mark: the length of the piece that
    // ends with it, and how many bytes follow.
    int64_t mark_piece_length = 0;
    int64_t after_mark = 0;
    // Under /D, when the split reached the input's end: the trailing run
    // left out (0 when none) and its value.
    int64_t dropped = 0;
    unsigned char dropped_value = 0;
};

// A split by a size the user chose: no piece takes more than `max_size`.
// With `size_from_count`, `max_size` was derived from a number of files: a
// cut may end one byte past the allowance and its shortfall is added to the
// next allowance, so the number of files holds.
std::vector<std::string> reference_split(const std::string &input, int64_t max_size,
                                         bool cut_at_line, bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups, bool size_from_count = false,
                                         ReferenceNotes *notes = nullptr);

// The same sized to disks, as fit-to-disk gives: output k (from 0) may take
// sizes[k], the free space of its disk, and the last size holds for every
// later output. No piece takes more than its disk's allowance.
std::vector<std::string> reference_split(const std::string &input,
                                         const std::vector<int64_t> &sizes, bool cut_at_line,
                                         bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups, ReferenceNotes *notes = nullptr);
