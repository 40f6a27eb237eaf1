// Checks of a finished split against the model of the split loop, shared by
// the runs of the built program and the runs in memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "run_result.h"

// The block, as the model and the program read the input.
constexpr int64_t BLOCK = 31744;

// Every combination of the letters /L, /P, /E and /D, the empty one too.
std::vector<std::string> letter_sets();

// The model's pieces for `input` split by `size` with the letters in `letters`
// ("/L/E" and the like); with `size_from_count`, `size` came from a number
// of files, whose cuts carry their shortfall.
std::vector<std::string> model_of(const std::string &input, int64_t size,
                                  const std::string &letters, bool size_from_count = false);

// What the run says on standard error about the model's pieces of the
// series "part" (see model_notes_text); `stream` for standard input.
std::string model_notes(const std::string &input, int64_t size, const std::string &letters,
                        bool size_from_count = false, bool stream = false);

// The files BASE.001, BASE.002, ... among `files`, in order.
std::vector<std::string> pieces_named(const std::map<std::string, std::string> &files,
                                      const std::string &base = "part");

// The pieces joined in their order.
std::string joined(const std::vector<std::string> &pieces);

// A short account of two lists of pieces for a failure message: their sizes,
// and where the first piece that differs parts from the expected one.
std::string compare_pieces(const std::vector<std::string> &got,
                           const std::vector<std::string> &expected);

// A batch split of "in" into the series "part" completed, made exactly the
// `expected` pieces (`got`), announced each of them once and said `notes`.
void expect_pieces(const RunResult &result, const std::vector<std::string> &got,
                   const std::vector<std::string> &expected, const std::string &label,
                   const std::string &notes = "");
