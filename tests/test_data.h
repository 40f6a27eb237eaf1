// Inputs the tests make, and the few file operations they share.
#pragma once

#include <cstddef>
#include <string>

// Bytes of a given length with a line end every few dozen bytes.
std::string text_lines(std::size_t length, unsigned seed = 1);
// Bytes of a given length, from a fixed pseudo-random sequence.
std::string random_bytes(std::size_t length, unsigned seed = 1);

// A new directory under $TMPDIR (or /tmp); its path.
std::string make_temp_dir();
void remove_tree(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
// The whole file; "" when it cannot be read.
std::string read_file(const std::string &path);
