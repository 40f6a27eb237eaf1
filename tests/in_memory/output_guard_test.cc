// The guard that keeps a run from deleting its own pieces when a name comes
// round to one of them again (here a series typed anew at the series
// prompt), on a disk whose inode numbers hold and on one whose numbers
// change once a file is closed (FAT's, once the kernel forgets the file):
// this run's outputs are known by their names there.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "program_texts.h"
#include "run_in_memory.h"

TEST(OutputGuard, ANameThatComesRoundToAPieceOfThisRunIsNeverOfferedForDeletion)
{
    for (bool forgetful : {false, true}) {
        SCOPED_TRACE(forgetful ? "inode numbers change" : "inode numbers hold");
        reset_memory_disk();
        set_forgetful_identities(forgetful);
        put_file("in", "0123456789");
        put_file("a.002", "old");
        // a.000 starts the series anew at a.001, the piece this run wrote.
        RunResult result = run_in_memory({"in", "a", "/S.004"}, "na.000\rb\r");
        EXPECT_EQ(result.out, BANNER + writing("a.001") + OVERWRITE_QUESTION + "N\n" +
                                  SERIES_PROMPT + "a.000\n" + SERIES_PROMPT + "b\n" +
                                  writing("b.002") + writing("b.003"));
        EXPECT_EQ(result.err, already_exists("a.002") + already_exists("a.001"));
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(deleted_a_created_file());
        EXPECT_EQ(memory_files(), (std::map<std::string, std::string>{{"in", "0123456789"},
                                                                      {"a.001", "0123"},
                                                                      {"a.002", "old"},
                                                                      {"b.002", "4567"},
                                                                      {"b.003", "89"}}));
    }
}
