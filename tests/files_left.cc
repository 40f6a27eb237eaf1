/*
 * Compares the files a run left with those expected, and builds the expected set for an input cut
 * into pieces.
 */
#include "files_left.h"

#include <gtest/gtest.h>

#include "program_texts.h"

std::string listing(const std::map<std::string, std::string> &files)
{
    std::string shown;
    for (const auto &[name, bytes] : files)
        shown += name + ": " + std::to_string(bytes.size()) + " bytes\n";
    return shown;
}

void expect_files_left(const std::map<std::string, std::string> &left,
                       const std::map<std::string, std::string> &expected)
{
    EXPECT_EQ(listing(left), listing(expected));
    // Compared as one bool, so a mismatch does not print whole files.
    EXPECT_TRUE(left == expected) << "the files hold other bytes";
}

std::map<std::string, std::string> input_and_pieces(const std::string &input, std::size_t count,
                                                    const std::string &base)
{
    std::map<std::string, std::string> files = {{"in", input}};
    // Piece 2 takes bytes 30000 to 59999; substr throws when the input ends before a piece begins.
    for (std::size_t k = 1; k <= count; ++k)
        files[piece_name(base, k)] = input.substr((k - 1) * 30000, 30000);
    return files;
}
