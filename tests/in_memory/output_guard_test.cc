// The guard that keeps a run from deleting its own pieces once the series
// wraps after 1000 names, on a disk whose inode numbers hold and on one
// whose numbers change once a file is closed (FAT's, once the kernel forgets
// the file): this run's outputs are known by their names there.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "program_texts.h"
#include "run_in_memory.h"
#include "test_data.h"

TEST(OutputGuard, AWrappedSeriesNeverOffersToDeleteItsOwnPieces)
{
    for (bool forgetful : {false, true}) {
        SCOPED_TRACE(forgetful ? "inode numbers change" : "inode numbers hold");
        reset_memory_disk();
        set_forgetful_identities(forgetful);
        std::string input = random_bytes(1003, 51);
        put_file("in1003", input);
        RunResult result = run_in_memory({"in1003", "part", "/S0.001"}, "y\ry\ry\r");
        std::string expected_out = BANNER;
        for (int k = 1; k <= 1000; ++k)
            expected_out += writing(piece_name("part", k));
        expected_out += SERIES_PROMPT + "y\n" + writing("y.002") + writing("y.003") +
                        writing("y.004");
        EXPECT_EQ(result.out, expected_out);
        EXPECT_EQ(result.err, already_exists("part.001"));
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(deleted_a_created_file());
        std::map<std::string, std::string> expected = {{"in1003", input}};
        for (int k = 1; k <= 1000; ++k)
            expected[piece_name("part", k)] = input.substr(k - 1, 1);
        for (int k = 2; k <= 4; ++k)
            expected[piece_name("y", k)] = input.substr(998 + k, 1);
        EXPECT_EQ(memory_files(), expected);
    }
}
