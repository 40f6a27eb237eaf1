/*
 * Makes repeatable test inputs and the temporary files and directories that hold them. The
 * generators build on two seeded sources, lines of letters and raw bytes, and the others alter
 * single bytes in place, so the requested length is kept. The file helpers throw when a directory
 * or file cannot be made, while the descriptor writer reports failure by its result.
 */
#include "test_data.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <cerrno>
#include <vector>

std::string text_lines(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < length) {
        // A line has 1 to 80 letters before its line end. The length is checked before each byte,
        // so the last line may be cut short and lack a line end.
        std::size_t line = 1 + random() % 80;
        for (std::size_t i = 0; i < line && bytes.size() < length; ++i)
            bytes.push_back(static_cast<char>('a' + random() % 26));
        if (bytes.size() < length)
            bytes.push_back('\n');
    }
    return bytes;
}

std::string random_bytes(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string plain_bytes(std::size_t length, unsigned seed)
{
    std::string bytes = random_bytes(length, seed);
    for (char &byte : bytes)
        if (byte == 26 || byte == 10 || byte == 13 || byte == 12)
            byte = 'x';
    return bytes;
}

std::string paged_text(std::size_t length, int lines_per_page, unsigned seed)
{
    std::string text = text_lines(length, seed);
    int lines = 0;
    // The count goes up only at a line end, because && skips it for other bytes. With 3 lines per
    // page, line ends 3, 6 and 9 become form feeds; lines_per_page must not be 0.
    for (char &byte : text)
        if (byte == '\n' && ++lines % lines_per_page == 0)
            byte = '\f';
    return text;
}

std::string sparse_lines(std::size_t length, std::size_t gap, unsigned seed)
{
    std::string bytes = plain_bytes(length, seed);
    // Steps vary from gap to gap + 210, so line ends do not fall at a fixed period. With gap 1000
    // and seed 1 the first is at 501, and the next is 1000 + 197 further on, at 1698.
    for (std::size_t at = gap / 2 + seed % 97; at < length; at += gap + (at * 7919) % 211)
        bytes[at] = '\n';
    return bytes;
}

std::string replace_all(std::string bytes, char from, char to)
{
    for (char &byte : bytes)
        if (byte == from)
            byte = to;
    return bytes;
}

std::string make_temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/splynt-test-XXXXXX";
    // mkdtemp puts the final name over the X's, so it needs a writable copy that ends in a zero
    // byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    return name.data();
}

void remove_tree(const std::string &path)
{
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        // Nothing to do: a leftover temporary directory harms no test.
    }
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file sets the fail bit on `bytes`, but str() still gives "".
    bytes << in.rdbuf();
    return bytes.str();
}

bool write_fully(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A result of 0 ends the loop as a failure, since trying again could go on without
        // progress.
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

RandomInputFile::RandomInputFile(std::size_t length, unsigned seed) : bytes(random_bytes(length, seed))
{
    const char *base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/splynt-input-XXXXXX";
    int file = mkstemp(name.data());
    // When no file could be made, `path` stays empty, which tells the destructor that there is
    // nothing to remove.
    if (file >= 0) {
        path = name;
        write_fully(file, bytes);
        close(file);
    }
}

RandomInputFile::~RandomInputFile()
{
    if (!path.empty())
        std::remove(path.c_str());
}
