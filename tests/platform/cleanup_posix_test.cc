// The removal of a failed run's empty last output, with another file renamed
// onto its name at each moment of it: the stand-in for renameat2 below lets
// a racer act just before or just after the kernel's rename. Whatever the
// moment, the racer's file survives with its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/disk.h"
#include "run_splynt.h"

namespace {

// What the racer does, and at which call of renameat2 (counted from 1).
enum class Racer { NONE, RENAME_ONTO_NAME, CREATE_AT_NAME };
struct RaceStep {
    int call = 0;
    bool after = false; // after the kernel's rename rather than before it
    Racer act = Racer::NONE;
};

std::string dir_path;
std::vector<RaceStep> script;
int calls = 0;

void race(bool after)
{
    for (const RaceStep &step : script) {
        if (step.call != calls || step.after != after)
            continue;
        std::string name = dir_path + "/part.001";
        if (step.act == Racer::RENAME_ONTO_NAME)
            rename((dir_path + "/precious").c_str(), name.c_str());
        if (step.act == Racer::CREATE_AT_NAME)
            write_file(name, "newcomer");
    }
}

} // namespace

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned int flags)
{
    ++calls;
    race(false);
    int result = static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
    int saved = errno;
    race(true);
    errno = saved;
    return result;
}

TEST(Cleanup, AFileRenamedOntoTheNameIsNeverDeleted)
{
    struct RaceCase {
        const char *name;
        std::vector<RaceStep> script;
        bool output_written; // the run's output holds a byte
        std::map<std::string, std::string> files;
        bool names_both; // standard error names the name and the aside name
    };
    const std::string aside = ".splynt-removing-" + std::to_string(getpid());
    const RaceCase cases[] = {
        {"no racer: the empty output goes", {}, false, {{"precious", "keep me"}}, false},
        {"no racer: an output with bytes stays", {}, true,
         {{"precious", "keep me"}, {"part.001", "x"}}, false},
        {"renamed onto the name before it is moved aside",
         {{1, false, Racer::RENAME_ONTO_NAME}}, false, {{"part.001", "keep me"}}, false},
        {"renamed onto the name once it is aside", {{1, true, Racer::RENAME_ONTO_NAME}}, false,
         {{"part.001", "keep me"}}, false},
        {"the name taken again before the move back",
         {{1, false, Racer::RENAME_ONTO_NAME}, {2, false, Racer::CREATE_AT_NAME}}, false,
         {{"part.001", "newcomer"}, {aside, "keep me"}}, true},
    };
    for (const RaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir_path = dir.path();
        write_file(dir_path + "/precious", "keep me");
        FileHandle out = create_new_file(dir_path + "/part.001");
        ASSERT_NE(out, NO_FILE);
        if (c.output_written) {
            ASSERT_TRUE(write_all(out, reinterpret_cast<const unsigned char *>("x"), 1));
        }
        close_file(out);
        script = c.script;
        calls = 0;
        testing::internal::CaptureStderr();
        remove_empty_last_output();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dir.files(), c.files);
        EXPECT_EQ(err.find(dir_path + "/part.001") != std::string::npos &&
                      err.find(dir_path + "/" + aside) != std::string::npos,
                  c.names_both)
            << err;
    }
}
