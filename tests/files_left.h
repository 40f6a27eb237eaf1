// What the failure tests hold a run to, on Linux and under wine: every file
// a failed run leaves, shown by name and length where they differ.
#pragma once

#include <cstddef>
#include <map>
#include <string>

// The files by name and length, so that a failure shows what was left
// without every byte of it.
std::string listing(const std::map<std::string, std::string> &files);

// Expects the files `left` to be `expected`, name, length and bytes.
void expect_files_left(const std::map<std::string, std::string> &left,
                       const std::map<std::string, std::string> &expected);

// The input "in" and its first `count` pieces of 30000 bytes, as /S30 cuts them.
std::map<std::string, std::string> input_and_pieces(const std::string &input, std::size_t count,
                                                    const std::string &base = "p");
