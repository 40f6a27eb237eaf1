// One fuzzed split: options, piece size and input decoded from the fuzz
// bytes, the batch run that splits it, and the checks of what came out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct EngineCase {
    int64_t max_size = 1;
    bool cut_at_line = false;
    bool cut_at_page = false;
    bool stop_at_eof = false;
    bool strip_trailing_dups = false;
    std::string input;
};

// Byte 0: bits 0-3 the options L, P, E, D; bits 4-5 how the input is made
// (literal, repeated, random over an alphabet, random with line ends);
// bits 6-7 the range of the piece size. Bytes 1-4: the piece size. Bytes
// 5-8: the input's length and seed. The rest: the content or the alphabet.
EngineCase decode_engine_case(const uint8_t *data, std::size_t size);

// Splits `in_name` into the series `base` as a batch run with the case's
// options would, from opening the files to closing them; returns the exit
// status, 0 when the split ran to its end.
int run_engine_case(const EngineCase &c, const std::string &in_name, const std::string &base);

// Checks a finished run against the model of the split loop and against the
// rules every split keeps; aborts on the first difference. `read_piece`
// gives a piece's bytes by name, `exists` whether it is there at all.
void check_engine_run(const EngineCase &c, const std::string &base, int status,
                      std::string (*read_piece)(const std::string &name),
                      bool (*exists)(const std::string &name));
