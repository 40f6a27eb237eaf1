// Fit-to-disk on disks that fill before their free space is used, as XFS,
// ext4 for an ordinary user, or a disk another program writes to do: each
// piece ends where its disk took the last byte (with line or page cutting,
// just after the last delimiter in reach before it), and the run goes on to
// the next disk. Without fit-to-disk a full disk stays error 9.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_notes.h"
#include "program_texts.h"
#include "reference_split.h"
#include "run_in_memory.h"
#include "test_data.h"

TEST(FullDisk, APieceEndsWhereItsDiskFilledAndTheRunGoesOn)
{
    struct FullCase {
        const char *name;
        std::string input;
        std::string letters;
    };
    const FullCase cases[] = {
        {"binary", random_bytes(100000, 71), ""},
        {"lines", text_lines(100000, 72), "/L"},
        {"pages", paged_text(100000, 9, 73), "/P"},
        {"sparse lines", sparse_lines(100000, 7000, 74), "/L"},
    };
    for (const FullCase &c : cases) {
        for (int64_t capacity : {4095, 31744, 31745, 40000}) {
            SCOPED_TRACE(std::string(c.name) + ", disks of " + std::to_string(capacity));
            reset_memory_disk();
            put_file("in", c.input);
            set_free_space(capacity + 28672);
            set_disk_capacity(capacity);
            RunResult result = run_in_memory({"in", "B:part", "/F/X" + c.letters},
                                             std::string(200, ' '));
            EXPECT_EQ(result.status, 0);
            std::map<std::string, std::string> expected = {{"in", c.input}};
            // Each piece as if its disk's allowance were what the disk took;
            // a piece with no delimiter in reach of that end says so.
            ReferenceNotes notes;
            std::vector<std::string> pieces =
                reference_split(c.input, std::vector<int64_t>{capacity}, c.letters == "/L", c.letters == "/P",
                                false, false, &notes);
            EXPECT_EQ(result.err, model_notes_text(notes, "B:part", c.letters == "/P", false));
            for (std::size_t k = 0; k < pieces.size(); ++k)
                expected[piece_name("B:part", k + 1)] = pieces[k];
            EXPECT_EQ(memory_files(), expected);
        }
    }
}

TEST(FullDisk, WithoutFitToDiskAFullDiskIsErrorNine)
{
    reset_memory_disk();
    put_file("in", random_bytes(10000, 75));
    set_free_space(1000000);
    set_disk_capacity(3000);
    RunResult result = run_in_memory({"in", "part", "/S4/X"});
    EXPECT_EQ(result.err.substr(0, WRITE_ERROR.size()), WRITE_ERROR);
    EXPECT_EQ(result.status, 1);
}
