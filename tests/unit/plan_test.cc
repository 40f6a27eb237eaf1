/*
 * Checks how the size of a piece and the number of outputs are settled from the input's length and
 * the user's limits. Most tests make a sparse input, open it into the shared `plan_input` with
 * `open_plan_input`, plan with `plan_limits` and close it again before the next case. The last
 * test calls `plan_split` directly with plain numbers, so it needs no file. `open_plan_input`
 * clears the settings, so a test that needs a further setting has to make it after that call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "memory_console.h"
#include "platform/disk.h"
#include "program_texts.h"
#include "core/settings.h"
#include "run/flow.h"
#include "split/plan.h"

// The 64-bit type carries into products such as 5 * GIB, which would overflow a 32-bit int.
constexpr int64_t GIB = 1LL << 30;

// A temporary input of a given length, sparse so that gigabytes cost nothing.
class SparseInput {
public:
    // The file gets its length from `ftruncate` alone, with no data written. A failure to create
    // or extend it shows only in `made()`, which a test has to check before it uses the input.
    explicit SparseInput(int64_t length)
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/splynt-plan-XXXXXX";
        name_.assign(pattern.begin(), pattern.end());
        // `mkstemp` needs a terminated, writable string and puts the final name over the X's in
        // place. The terminator is thus part of `name_`, and `name()` goes through `data()` to
        // return the text without it.
        name_.push_back('\0');
        int fd = mkstemp(name_.data());
        made_ = fd >= 0 && ftruncate(fd, length) == 0;
        if (fd >= 0)
            close(fd);
    }
    ~SparseInput() { unlink(name_.data()); }
    // A copy would remove the same file a second time, and the first of the two to go would take
    // it from the other.
    SparseInput(const SparseInput &) = delete;
    SparseInput &operator=(const SparseInput &) = delete;
    bool made() const { return made_; }
    std::string name() const { return name_.data(); }

private:
    std::string name_;
    bool made_ = false;
};

// The input planned for, and the series whose first output is open.
static OpenInput plan_input;
// Both are shared by all tests here, so each `open_plan_input` must be paired with
// `close_plan_input`; otherwise the next open overwrites the handle and leaves the file open.
static OutputSeries plan_series;

// Clears the settings, opens `input` and sets the given limits.
static bool open_plan_input(const SparseInput &input, int64_t max_size, int16_t file_count)
{
    clear_settings();
    // The first output, .001, is named before the plan; the disk pause lets
    // the counts past 999 names through, to show how they are held.
    plan_series = OutputSeries{};
    plan_series.next_number = 2;
    settings_to_fill().pause_for_disk = true;
    plan_input.file = open_for_reading(input.name());
    settings_to_fill().max_size = max_size;
    settings_to_fill().file_count = file_count;
    return plan_input.file != NO_FILE;
}

// Plans as if the first output had been opened successfully; the helpers here create no output.
static SplitPlan plan_limits()
{
    return settle_limits(plan_input, plan_series, OutputOpening{OutputOutcome::OPENED});
}

static void close_plan_input()
{
    close_file(plan_input.file);
    plan_input.file = NO_FILE;
}

// A `max_size` or `file_count` of 0 means that the limit is not set.
struct PlanCase {
    const char *name;
    int64_t length;
    int64_t max_size;
    int16_t file_count;
    int64_t planned_size;
    int16_t planned_count;
};

// The missing number is a division rounded up: 1000 bytes by 300 make 4 pieces, and 1000 bytes in
// 3 files make pieces of 334. A given size overrides a given count. A count derived from the size
// stops at 32767, the largest `int16_t`; cut to 16 bits instead, 65537 would turn into 1.
TEST(PlanSplit, DerivesTheOtherNumberRoundingUp)
{
    const PlanCase cases[] = {
        {"1000 by size 300", 1000, 300, 0, 300, 4},
        {"1000 in 3 files", 1000, 0, 3, 334, 3},
        {"1000 by size 1000", 1000, 1000, 0, 1000, 1},
        {"1000 by size 999", 1000, 999, 0, 999, 2},
        {"1000 in 1 file", 1000, 0, 1, 1000, 1},
        {"1000 in 1000 files", 1000, 0, 1000, 1, 1000},
        {"shorter than the size", 5, 300, 0, 300, 1},
        {"empty by size", 0, 300, 0, 300, 0},
        {"empty in 3 files: no size, nothing is cut", 0, 0, 3, INT64_MAX, 3},
        {"5 bytes in 10 files", 5, 0, 10, 1, 10},
        {"size wins over count", 1000, 300, 7, 300, 4},
        {"size wins, count replaced by 1", 1000, 5000, 7, 5000, 1},
        {"count exactly 32767", 32767, 1, 0, 1, 32767},
        {"count 32768 held", 32768, 1, 0, 1, 32767},
        {"count 100000 held", 100000, 1, 0, 1, 32767},
        {"count 65537 held, not wrapped", 65537, 1, 0, 1, 32767},
    };
    for (const PlanCase &c : cases) {
        SparseInput input(c.length);
        ASSERT_TRUE(input.made()) << c.name;
        ASSERT_TRUE(open_plan_input(input, c.max_size, c.file_count)) << c.name;
        feed_keys("");
        SplitPlan plan = plan_limits();
        EXPECT_EQ(plan.piece_size, c.planned_size) << c.name;
        EXPECT_EQ(plan.output_count, c.planned_count) << c.name;
        EXPECT_EQ(plan.length, c.length) << c.name;
        // The settled size belongs in the plan; the setting must still hold what the user gave,
        // including 0 when only a count was given.
        EXPECT_EQ(settings.max_size, c.max_size) << c.name << ": the user's size stays";
        EXPECT_EQ(written_out(), "") << c.name << ": no question when a limit is set";
        close_plan_input();
    }
}

// A length cut to 32 bits would show in these results: 4 GiB + 1000 would become 1000, and a third
// of it 334 instead of 1431656099. The 2684354560 of the two-file case also lies beyond a signed
// 32-bit piece size.
TEST(PlanSplit, InputsBeyondFourGibibytesUseTheWholeLength)
{
    const PlanCase cases[] = {
        {"5 GiB by /S1440", 5 * GIB, 1440000, 0, 1440000, 3729},
        {"5 GiB in 7 files", 5 * GIB, 0, 7, 766958446, 7},
        {"5 GiB in 2 files: a piece past 2 GiB", 5 * GIB, 0, 2, 2684354560, 2},
        {"4 GiB + 1000 in 3 files", 4 * GIB + 1000, 0, 3, 1431656099, 3},
        {"4 GiB + 1000 by size 4 GiB", 4 * GIB + 1000, 4 * GIB, 0, 4 * GIB, 2},
        {"5 GiB by /S1: count held", 5 * GIB, 1000, 0, 1000, 32767},
        {"5 GiB by a size past 4 GiB", 5 * GIB, 5 * GIB, 0, 5 * GIB, 1},
    };
    for (const PlanCase &c : cases) {
        SparseInput input(c.length);
        // A file system that cannot hold such a length says nothing about the planning, so the
        // test is skipped, along with the cases still to come.
        if (!input.made())
            GTEST_SKIP() << "the temporary file system cannot hold a sparse file of " << c.length
                         << " bytes";
        ASSERT_TRUE(open_plan_input(input, c.max_size, c.file_count)) << c.name;
        SplitPlan plan = plan_limits();
        EXPECT_EQ(plan.piece_size, c.planned_size) << c.name;
        EXPECT_EQ(plan.output_count, c.planned_count) << c.name;
        close_plan_input();
    }
}

// Sizes are typed in thousands of bytes, so ".3" means 300. In the last case the 0 is not taken as
// a size, and the 1 typed after it gives 1000.
TEST(PlanSplit, AsksForTheLimitWhenNeitherIsSetEvenInBatchMode)
{
    struct AskCase {
        const char *keys;
        int64_t planned_size;
        int16_t planned_count;
    };
    const AskCase cases[] = {
        {"S.3\r", 300, 4},
        {"N3\r", 334, 3},
        {"S0\r1\r", 1000, 1},
    };
    SparseInput input(1000);
    ASSERT_TRUE(input.made());
    for (const AskCase &c : cases) {
        ASSERT_TRUE(open_plan_input(input, 0, 0));
        // This has to follow `open_plan_input`, which clears the settings.
        settings_to_fill().batch = true;
        feed_keys(c.keys);
        SplitPlan plan = plan_limits();
        EXPECT_EQ(plan.piece_size, c.planned_size) << c.keys;
        EXPECT_EQ(plan.output_count, c.planned_count) << c.keys;
        // `rfind` from position 0 can match only at the very start, so the question has to be the
        // first thing written; what follows it is left open.
        EXPECT_EQ(written_out().rfind(LIMIT_QUESTION, 0), 0u) << c.keys;
        close_plan_input();
    }
}

// The last number, first number + count - 1, may not exceed 999: ten pieces from .990 end at .999,
// while eleven would need 1000. An empty input cut by size has a count of 0 but still takes one
// name, which fits even at .999. The disk pause lifts the limit because numbers then wrap, and an
// unknown length gives no count to judge beforehand.
TEST(PlanSplit, RefusesASeriesThatWouldRunPastNumber999)
{
    struct NamesCase {
        const char *name;
        int64_t first_number;
        int64_t length;
        int64_t max_size;
        int16_t file_count;
        bool pause_for_disk;
        bool refused;
    };
    const NamesCase cases[] = {
        {"999 pieces from .001", 1, 999, 1, 0, false, false},
        {"1000 pieces from .001", 1, 1000, 1, 0, false, true},
        {"1000 pieces from .000", 0, 1000, 1, 0, false, false},
        {"one piece from .999", 999, 1000, 1000, 0, false, false},
        {"two pieces from .999", 999, 2, 1, 0, false, true},
        {"ten pieces from .990", 990, 10, 1, 0, false, false},
        {"eleven pieces from .990", 990, 11, 1, 0, false, true},
        {"an empty input needs one name", 999, 0, 1, 0, false, false},
        {"999 files", 1, 5000, 0, 999, false, false},
        {"2000 files", 1, 5000, 0, 2000, false, true},
        {"2000 files of an empty input", 1, 0, 0, 2000, false, true},
        {"a size wins over the number of files", 1, 1000, 1000, 2000, false, false},
        {"the disk pause wraps", 1, 5000, 1, 0, true, false},
        {"a stream is judged as it goes", 1, UNKNOWN_LENGTH, 1, 0, false, false},
    };
    for (const NamesCase &c : cases) {
        clear_settings();
        settings_to_fill().pause_for_disk = c.pause_for_disk;
        // Starts as a different error, so that the check below proves the refusal was set by the
        // call.
        ErrorCode refusal = ERROR_TOO_MANY_NAMES;
        SplitPlan plan;
        // No plan has a negative piece size, so a -1 that is still there after a refusal shows
        // that the plan was left alone.
        plan.piece_size = -1;
        bool planned = plan_split(c.max_size, c.file_count, c.length, c.first_number, plan, refusal);
        EXPECT_EQ(planned, !c.refused) << c.name;
        if (c.refused) {
            EXPECT_EQ(refusal, ERROR_PAST_LAST_NUMBER) << c.name;
            EXPECT_EQ(plan.piece_size, -1) << c.name << ": nothing changed";
        }
    }
}
