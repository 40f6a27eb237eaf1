// Inputs the tests make, and the few file operations they share.
#pragma once

#include <cstddef>
#include <string>

// Bytes of a given length with a line end every few dozen bytes.
std::string text_lines(std::size_t length, unsigned seed = 1);
// Bytes of a given length, from a fixed pseudo-random sequence.
std::string random_bytes(std::size_t length, unsigned seed = 1);
// Random bytes without any end-of-file mark, line end or page end.
std::string plain_bytes(std::size_t length, unsigned seed = 1);
// Text whose lines are grouped into pages by a form feed in place of every
// `lines_per_page`-th line end.
std::string paged_text(std::size_t length, int lines_per_page, unsigned seed);
// Plain bytes with a line end every `gap` bytes or so: with a gap above the
// boundary window, cuts find none within reach.
std::string sparse_lines(std::size_t length, std::size_t gap, unsigned seed);
// `bytes` with every `from` turned into `to`.
std::string replace_all(std::string bytes, char from, char to);

// A new directory under $TMPDIR (or /tmp); its path.
std::string make_temp_dir();
void remove_tree(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
// The whole file; "" when it cannot be read.
std::string read_file(const std::string &path);
// Writes all of `bytes` to `fd`, again after an interrupted write; false
// when the other end has gone.
bool write_fully(int fd, const std::string &bytes);

// A file of random bytes in the temporary directory, for routines that read
// a file by position; removed at the end.
struct RandomInputFile {
    std::string path;
    std::string bytes;

    RandomInputFile(std::size_t length, unsigned seed);
    ~RandomInputFile();
    RandomInputFile(const RandomInputFile &) = delete;
    RandomInputFile &operator=(const RandomInputFile &) = delete;
    const unsigned char *at(std::size_t offset) const
    {
        return reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
    }
};
