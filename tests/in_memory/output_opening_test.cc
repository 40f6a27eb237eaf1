// What opening the next output of a series returns to the flow, which acts
// on it: an open output, with its disk's room under fit-to-disk; a taken
// name in batch mode, with nothing touched; a name the user would not have
// written over, whose checksum list goes with it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/next_output.h"
#include "memory_console.h"
#include "memory_disk.h"
#include "program_texts.h"

TEST(OutputOpening, SaysWhatCameOfTheNameAndLeavesTheFilesAsItSays)
{
    const std::string OLD = "old";
    struct OpeningCase {
        const char *name;
        bool taken; // part.001 is there before
        bool batch;
        bool fit_to_disk;
        std::string keys;
        OutputOutcome outcome;
        int64_t room;
        std::string err;
        std::map<std::string, std::string> files; // besides the input
    };
    const OpeningCase cases[] = {
        {"free name", false, false, false, "", OutputOutcome::OPENED, 0, "",
         {{"part.001", ""}, {"part.sha256", ""}}},
        {"free name, fit to disk", false, true, true, "", OutputOutcome::OPENED, 9000, "",
         {{"part.001", ""}, {"part.sha256", ""}}},
        {"taken, batch", true, true, false, "", OutputOutcome::TAKEN, 0, already_exists("part.001"),
         {{"part.001", OLD}, {"part.sha256", ""}}},
        {"taken, declined", true, false, false, "n", OutputOutcome::DECLINED, 0, already_exists("part.001"),
         {{"part.001", OLD}}},
        {"taken, written over", true, false, true, "y", OutputOutcome::OPENED, 9000, already_exists("part.001"),
         {{"part.001", ""}, {"part.sha256", ""}}},
    };
    for (const OpeningCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_memory_disk();
        put_file("in", "0123456789");
        if (c.taken)
            put_file("part.001", OLD);
        set_free_space(9000);
        clear_settings();
        forget_reported_errors();
        settings_to_fill().in_name = "in";
        settings_to_fill().out_name = "part";
        settings_to_fill().checksum_list = true;
        settings_to_fill().batch = c.batch;
        settings_to_fill().fit_to_disk = c.fit_to_disk;
        feed_keys(c.keys);
        OpenInput input;
        OutputSeries series;
        ChecksumList list;
        ASSERT_TRUE(open_input(input));
        begin_series(series);
        OutputOpening opening = open_next_output(input, series, list);
        EXPECT_EQ(opening.outcome, c.outcome);
        EXPECT_EQ(opening.room, c.room);
        EXPECT_EQ(series.current.file != NO_FILE, c.outcome == OutputOutcome::OPENED);
        EXPECT_EQ(written_err(), c.err);
        close_output(series.current);
        if (list.file != NO_FILE)
            close_file(list.file);
        close_input(input);
        std::map<std::string, std::string> files = memory_files();
        files.erase("in");
        // The list holds what is true so far; only whether it is there counts here.
        if (files.count("part.sha256") != 0)
            files["part.sha256"] = "";
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(open_handles(), 0u);
    }
}
