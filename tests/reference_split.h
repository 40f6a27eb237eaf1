// A plain model of the split loop, for comparing the program against: it
// cuts an in-memory input exactly as the block rules say, with no disks and
// no dialogue, and returns every piece the run would make, empty ones too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> reference_split(const std::string &input, int64_t max_size,
                                         bool cut_at_line, bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups);

// The same with an allowance per output, as fit-to-disk gives: output k
// (from 0) takes sizes[k], and the last size holds for every later output.
std::vector<std::string> reference_split(const std::string &input,
                                         const std::vector<int64_t> &sizes, bool cut_at_line,
                                         bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups);

// The stdout lines announcing each piece: "Writing BASE.001\n" and so on.
std::string writing_lines(const std::string &base, std::size_t count);
