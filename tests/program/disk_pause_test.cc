// The checks after the disk prompt's key, on real mounts changed while the
// program waits: sticks mounted by a desktop under their own labels, a
// stick not yet mounted, a folder a new stick lacks, a stick with no room.
// Mounting needs root; each test skips without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prompt_run.h"
#include "run_splynt.h"
#include "small_disk.h"

namespace {

using Files = std::map<std::string, std::string>;

// Only Linux reads the table of what is mounted; the portable build offers
// no disk mounted elsewhere.
const bool OFFERS_NEW_MOUNTS = std::string(SPLYNT_PLATFORM) == "linux";

std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// Sticks as a desktop mounts them: each under its own label in media/, its
// directory made when it is mounted and removed when it is taken out.
class Desktop {
public:
    explicit Desktop(const TempDir &dir) : media_(real_path(dir.path()) + "/media")
    {
        mkdir(media_.c_str(), 0755);
    }

    // False, with the reason, when the stick could not be mounted.
    bool insert(const std::string &label, int64_t bytes = 1 << 20)
    {
        auto stick = std::make_unique<SmallDisk>(path(label), bytes);
        reason_ = stick->skip_reason();
        bool mounted = stick->mounted();
        sticks_[label] = std::move(stick);
        return mounted;
    }

    // Every file on the stick, folders included ("pieces/part.001").
    Files files(const std::string &label) const
    {
        Files found = files_in(path(label));
        for (const auto &[name, bytes] : files_in(path(label) + "/pieces"))
            found["pieces/" + name] = bytes;
        return found;
    }

    void remove(const std::string &label)
    {
        sticks_.erase(label);
        rmdir(path(label).c_str());
    }

    std::string path(const std::string &label) const { return media_ + "/" + label; }
    const std::string &skip_reason() const { return reason_; }

private:
    std::string media_;
    std::map<std::string, std::unique_ptr<SmallDisk>> sticks_;
    std::string reason_;
};

std::string yes_to(const std::string &place, const std::string &name)
{
    return use_disk_question(place, name) + "Y\n";
}

std::string no_to(const std::string &place, const std::string &name)
{
    return use_disk_question(place, name) + "N\n";
}

} // namespace

// Each stick under its own label: the directory the series names is gone
// after the first, and the stick mounted since the prompt is offered. Yes
// moves the series there, its folder made; no asks about the next new one.
TEST(DiskPause, SticksUnderTheirOwnLabelsAreOfferedAndTaken)
{
    if (!OFFERS_NEW_MOUNTS)
        GTEST_SKIP() << "the portable build has no mount table (the next test shows what it does)";
    TempDir dir;
    Desktop desktop(dir);
    if (!desktop.insert("STICK1"))
        GTEST_SKIP() << desktop.skip_reason();
    ASSERT_EQ(mkdir((desktop.path("STICK1") + "/pieces").c_str(), 0755), 0);
    std::string input = random_bytes(30000, 51);
    dir.write("in", input);
    std::map<std::string, Files> sticks;
    bool mounted = true;
    RunResult result = run_with_prompts(dir.path(), {"in", "media/STICK1/pieces/part", "/F/S10/X"}, "",
                                        [&](int prompt) {
        if (prompt == 2) {
            sticks["STICK1"] = desktop.files("STICK1");
            desktop.remove("STICK1");
            mounted = desktop.insert("STICK2") && mounted;
            return std::string(" y");
        }
        if (prompt == 3) {
            sticks["STICK2"] = desktop.files("STICK2");
            desktop.remove("STICK2");
            mounted = desktop.insert("STICK3") && desktop.insert("STICK4") && mounted;
            return std::string(" ny");
        }
        return std::string(prompt == 1 ? " " : "\x1b");
    });
    ASSERT_TRUE(mounted) << desktop.skip_reason();
    sticks["STICK4"] = desktop.files("STICK4");
    sticks["STICK3"] = desktop.files("STICK3");
    std::string second = "media/STICK1/pieces/part.002";
    std::string on_two = desktop.path("STICK2") + "/pieces/part";
    std::string on_four = desktop.path("STICK4") + "/pieces/part";
    EXPECT_EQ(result.out, BANNER + insert_disk("media/STICK1/pieces/part.001") + ERASE +
                              writing("media/STICK1/pieces/part.001") + insert_disk(second) + ERASE +
                              yes_to(desktop.path("STICK2"), second) + writing(on_two + ".002") +
                              insert_disk(on_two + ".003") + ERASE +
                              no_to(desktop.path("STICK3"), on_two + ".003") +
                              yes_to(desktop.path("STICK4"), on_two + ".003") + writing(on_four + ".003"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(sticks["STICK1"], (Files{{"pieces/part.001", input.substr(0, 10000)}}));
    EXPECT_EQ(sticks["STICK2"], (Files{{"pieces/part.002", input.substr(10000, 10000)}}));
    EXPECT_EQ(sticks["STICK3"], Files{});
    EXPECT_EQ(sticks["STICK4"], (Files{{"pieces/part.003", input.substr(20000)}}));
}

// No new stick taken, and none where the series names it: the prompt comes
// again, and the stick declined is not offered a second time. The portable
// build offers none.
TEST(DiskPause, AStickNotTakenLeavesThePromptAgain)
{
    TempDir dir;
    Desktop desktop(dir);
    if (!desktop.insert("STICK1"))
        GTEST_SKIP() << desktop.skip_reason();
    dir.write("in", random_bytes(20000, 52));
    bool mounted = true;
    RunResult result = run_with_prompts(dir.path(), {"in", "media/STICK1/part", "/F/S10/X"}, "",
                                        [&](int prompt) {
        if (prompt == 2) {
            desktop.remove("STICK1");
            mounted = desktop.insert("STICK2");
            return std::string(OFFERS_NEW_MOUNTS ? " n" : " ");
        }
        return std::string(prompt == 1 ? " " : prompt == 3 ? " " : "\x1b");
    });
    ASSERT_TRUE(mounted) << desktop.skip_reason();
    std::string second = "media/STICK1/part.002";
    EXPECT_EQ(result.out, BANNER + insert_disk("media/STICK1/part.001") + ERASE + writing("media/STICK1/part.001") +
                              insert_disk(second) + ERASE + (OFFERS_NEW_MOUNTS ? no_to(desktop.path("STICK2"), second) : "") +
                              insert_disk(second) + ERASE + insert_disk(second));
    EXPECT_EQ(result.err, no_disk("media/STICK1") + no_disk("media/STICK1") + USAGE);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(desktop.files("STICK2"), Files{});
}

// At the first pause no stick is in yet: a directory that is not there is
// waited for, a stick mounted elsewhere is offered, and a bare directory on
// the disk that holds / is written to only when the user says so.
TEST(DiskPause, FirstPauseWaitsForTheStick)
{
    struct FirstCase {
        const char *name;
        std::string series;
        std::string first_answers; // after the first key
        bool mount_at_first;       // a stick is mounted at the first prompt
        std::string label;         // under this label
        bool mount_at_second;      // the same at the second prompt, when one comes
    };
    const FirstCase cases[] = {
        {"directory not there, stick mounted at the second prompt", "media/STICK/part", "", false, "STICK", true},
        {"directory not there, stick mounted there", "media/STICK/part", "", true, "STICK", false},
        {"directory not there, stick under another label", "media/STICK/part", "y", true, "OTHER", false},
        {"bare directory, written to", "plain/part", "y", false, "", false},
        {"bare directory declined, then a stick mounted there", "plain/part", "n", false, "", true},
    };
    for (const FirstCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.label == "OTHER" && !OFFERS_NEW_MOUNTS)
            continue;
        TempDir dir;
        Desktop desktop(dir);
        bool plain = c.series == "plain/part";
        if (plain) {
            if (!on_root_disk(dir.path()))
                GTEST_SKIP() << "the test directory is not on the disk that holds /";
            ASSERT_EQ(mkdir(dir.file("plain").c_str(), 0755), 0);
        }
        std::string input = random_bytes(5000, 53);
        dir.write("in", input);
        std::unique_ptr<SmallDisk> plain_stick;
        bool mounted = true;
        auto mount = [&]() {
            if (plain) {
                plain_stick = std::make_unique<SmallDisk>(dir.file("plain"), 1 << 20);
                mounted = plain_stick->mounted();
            } else {
                mounted = desktop.insert(c.label);
            }
        };
        RunResult result = run_with_prompts(dir.path(), {"in", c.series, "/F/X"}, "", [&](int prompt) {
            if (prompt == 1 && c.mount_at_first)
                mount();
            if (prompt == 2 && c.mount_at_second)
                mount();
            return prompt == 1 ? " " + c.first_answers : std::string(prompt == 2 ? " " : "\x1b");
        });
        if (!mounted)
            GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
        std::string directory = c.series.substr(0, c.series.rfind('/'));
        std::string first = c.series + ".001";
        std::string out = BANNER + insert_disk(first) + ERASE;
        std::string err;
        std::string written = first;
        if (c.label == "OTHER") {
            written = desktop.path("OTHER") + "/part.001";
            out += yes_to(desktop.path("OTHER"), first);
        } else if (plain) {
            err = on_system_disk(directory);
            out += WRITE_ANYWAY + (c.first_answers == "y" ? "Y\n" : "N\n");
        } else if (!c.mount_at_first) {
            err = no_disk(directory);
        }
        if (c.mount_at_second)
            out += insert_disk(first) + ERASE;
        out += writing(written);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, 0);
        std::string on_disk = written[0] == '/' ? written : dir.file(written);
        EXPECT_TRUE(read_file(on_disk) == input);
    }
}

// A piece sized to its disk's free space needs a byte of room: a full stick,
// and a FUSE FAT stick whose driver reports no free space, get no piece and
// the prompt again, as the first disk and as a later one.
TEST(DiskPause, AStickWithoutRoomGetsThePromptAgainAndNoPiece)
{
    struct RoomCase {
        const char *name;
        bool fuse_fat;     // else a full stick
        int without_room;  // the prompt where it is in place; a good stick at the next
    };
    const RoomCase cases[] = {
        {"full stick left in", false, 2},
        {"FUSE FAT as the first disk", true, 1},
        {"FUSE FAT as a later disk", true, 2},
    };
    for (const RoomCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string stick = dir.file("stick");
        SmallDisk disk(stick, 64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.skip_reason();
        if (c.fuse_fat && (access("/dev/fuse", R_OK | W_OK) != 0 ||
                           run_program_in(dir.path(), "truncate", {"-s", "64M", "fat.img"}).status != 0 ||
                           run_program_in(dir.path(), "mkfs.vfat", {"-F", "32", "fat.img"}).status != 0))
            GTEST_SKIP() << "a FUSE FAT stick needs /dev/fuse, dosfstools and fusefat";
        std::string input = random_bytes(100000, 54);
        dir.write("in", input);
        std::vector<Files> taken_out;
        bool changed = true;
        auto take_out = [&](bool fuse_in_place) {
            taken_out.push_back(files_in(stick));
            if (fuse_in_place)
                changed = umount2(stick.c_str(), 0) == 0 && changed;
            else
                disk.take_out();
        };
        RunResult result = run_with_prompts(dir.path(), {"in", "stick/part", "/F/X"}, "", [&](int prompt) {
            if (prompt == c.without_room && c.fuse_fat) {
                take_out(false);
                changed = run_program_in(dir.path(), "fusefat", {"-o", "rw+", "fat.img", stick}).status == 0;
            } else if (prompt > 1 && prompt != c.without_room) {
                take_out(c.fuse_fat && prompt == c.without_room + 1);
                changed = disk.change(64 * 1024) && changed;
            }
            return std::string(prompt <= 6 ? " " : "\x1b");
        });
        taken_out.push_back(files_in(stick));
        ASSERT_TRUE(changed);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, no_room("stick"));
        std::string again = insert_disk(piece_name("stick/part", c.without_room)) + ERASE;
        EXPECT_NE(result.out.find(again + again + writing(piece_name("stick/part", c.without_room))),
                  std::string::npos)
            << result.out;
        std::string joined;
        for (const Files &files : taken_out) {
            for (const auto &[name, bytes] : files) {
                EXPECT_NE(bytes, "") << name << ": an empty piece";
                joined += bytes;
            }
        }
        EXPECT_TRUE(joined == input);
    }
}

namespace {

// Sticks that keep what they hold while they are out: each a tmpfs mounted
// out of sight before the run starts (so never new to it), and bound at
// media/LABEL while it is in, as a desktop mounts it.
class StickDrawer {
public:
    explicit StickDrawer(const TempDir &dir) : dir_(real_path(dir.path()))
    {
        mkdir((dir_ + "/drawer").c_str(), 0755);
        mkdir((dir_ + "/media").c_str(), 0755);
    }
    ~StickDrawer()
    {
        for (const std::string &label : in_)
            umount2(place(label).c_str(), MNT_DETACH);
        for (const std::string &label : labels_)
            umount2(kept(label).c_str(), MNT_DETACH);
    }
    StickDrawer(const StickDrawer &) = delete;
    StickDrawer &operator=(const StickDrawer &) = delete;

    bool make(const std::string &label, int64_t bytes)
    {
        mkdir(kept(label).c_str(), 0755);
        std::string options = "size=" + std::to_string(bytes);
        if (mount("tmpfs", kept(label).c_str(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        labels_.push_back(label);
        return true;
    }
    bool put_in(const std::string &label)
    {
        mkdir(place(label).c_str(), 0755);
        if (mount(kept(label).c_str(), place(label).c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        in_.push_back(label);
        return true;
    }
    bool take_out(const std::string &label)
    {
        bool out = umount2(place(label).c_str(), 0) == 0 && rmdir(place(label).c_str()) == 0;
        in_.erase(std::remove(in_.begin(), in_.end(), label), in_.end());
        return out;
    }
    std::string place(const std::string &label) const { return dir_ + "/media/" + label; }
    std::string kept(const std::string &label) const { return dir_ + "/drawer/" + label; }

private:
    std::string dir_;
    std::vector<std::string> labels_, in_;
};

// True when the texts appear in `text` in this order.
bool in_order(const std::string &text, const std::vector<std::string> &parts, std::string &missing)
{
    std::size_t at = 0;
    for (const std::string &part : parts) {
        std::size_t found = text.find(part, at);
        if (found == std::string::npos) {
            missing = part;
            return false;
        }
        at = found + part.size();
    }
    return true;
}

} // namespace

// A gigabyte onto three sticks that come under three labels, one after
// another, with the question at each change; joined back from them with
// the checksums checked, the same questions answered.
TEST(DiskPause, AGigabyteOverThreeSticksUnderTheirLabelsAndBack)
{
    if (!OFFERS_NEW_MOUNTS)
        GTEST_SKIP() << "the portable build has no mount table";
    TempDir dir;
    StickDrawer drawer(dir);
    const int64_t stick_bytes = 400LL << 20;
    for (const char *label : {"A", "B", "C"})
        if (!drawer.make(label, stick_bytes))
            GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    {
        std::ofstream input(dir.file("in"), std::ios::binary);
        std::string block = random_bytes(1 << 20, 55);
        for (int64_t written = 0; written < 1000000000; written += static_cast<int64_t>(block.size())) {
            block[0] = static_cast<char>(written >> 20);
            input.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(block.size(), 1000000000 - written)));
        }
    }
    ASSERT_TRUE(drawer.put_in("A"));
    const char *labels[] = {"A", "B", "C"};
    bool changed = true;
    auto change = [&](int prompt) {
        if (prompt >= 2 && prompt <= 3) {
            changed = drawer.take_out(labels[prompt - 2]) && drawer.put_in(labels[prompt - 1]) && changed;
            return std::string(" y");
        }
        return std::string(prompt == 1 ? " " : "\x1b");
    };
    RunResult split = run_with_prompts(dir.path(), {"in", "media/A/part", "/F/V/X"}, "", change);
    ASSERT_TRUE(changed);
    EXPECT_EQ(split.err, "");
    EXPECT_EQ(split.status, 0);
    std::string b = drawer.place("B") + "/part", c = drawer.place("C") + "/part";
    std::string missing;
    EXPECT_TRUE(in_order(split.out, {insert_disk("media/A/part.001"), writing("media/A/part.001"),
                                     insert_disk("media/A/part.002"), yes_to(drawer.place("B"), "media/A/part.002"),
                                     writing(b + ".002"), insert_disk(b + ".003"),
                                     yes_to(drawer.place("C"), b + ".003"), writing(c + ".003")},
                         missing))
        << missing;
    EXPECT_EQ(split.out.find(insert_disk(c + ".004")), std::string::npos);
    for (const char *label : labels)
        EXPECT_EQ(run_program_in(drawer.kept(label), "sha256sum", {"--quiet", "--ignore-missing", "-c", "part.sha256"}).status, 0)
            << label;

    ASSERT_TRUE(drawer.take_out("C"));
    RunResult join = run_with_prompts(dir.path(), {"/J/F/V/X", "media/A/part.001", "out"}, "", [&](int prompt) {
        if (prompt == 1)
            changed = drawer.put_in("A") && changed;
        return change(prompt);
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(join.err, "");
    EXPECT_EQ(join.status, 0);
    EXPECT_TRUE(in_order(join.out, {insert_disk("media/A/part.001"), "Reading media/A/part.001\n",
                                    insert_disk("media/A/part.002"), yes_to(drawer.place("B"), "media/A/part.002"),
                                    "Reading " + b + ".002\n", insert_disk(b + ".003"),
                                    yes_to(drawer.place("C"), b + ".003"), "Reading " + c + ".003\n"},
                         missing))
        << missing;
    // The last stick's list is complete: no prompt after its piece.
    EXPECT_EQ(join.out.find(insert_disk(c + ".004")), std::string::npos);
    EXPECT_EQ(run_program_in(dir.path(), "cmp", {"in", "out"}).status, 0);
}

// The join's pause declines a stick as the split's does: no disk where the
// series names it, the prompt again, and Esc takes the unfinished output away.
TEST(DiskPause, AJoinFromAStickDeclinedAsksAgain)
{
    TempDir dir;
    StickDrawer drawer(dir);
    for (const char *label : {"A", "B"})
        if (!drawer.make(label, 1 << 20))
            GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    std::string input = random_bytes(30000, 56);
    dir.write("in", input);
    ASSERT_TRUE(drawer.put_in("A"));
    RunResult split = run_with_prompts(dir.path(), {"in", "media/A/part", "/F/S20/V/X"}, "", [&](int prompt) {
        if (prompt == 2) {
            drawer.take_out("A");
            drawer.put_in("B");
            return std::string(OFFERS_NEW_MOUNTS ? " y" : "\x1b");
        }
        return std::string(prompt == 1 ? " " : "\x1b");
    });
    if (!OFFERS_NEW_MOUNTS)
        GTEST_SKIP() << "the portable build has no mount table";
    ASSERT_EQ(split.status, 0) << split.err;
    ASSERT_TRUE(drawer.take_out("B"));
    ASSERT_TRUE(drawer.put_in("A"));
    RunResult join = run_with_prompts(dir.path(), {"/J/F/V/X", "media/A/part.001", "out"}, "", [&](int prompt) {
        if (prompt == 2) {
            drawer.take_out("A");
            drawer.put_in("B");
            return std::string(" n");
        }
        return std::string(prompt == 1 ? " " : "\x1b");
    });
    EXPECT_EQ(join.out, BANNER + insert_disk("media/A/part.001") + ERASE + "Reading media/A/part.001\n" +
                            insert_disk("media/A/part.002") + ERASE + no_to(drawer.place("B"), "media/A/part.002") +
                            insert_disk("media/A/part.002"));
    EXPECT_EQ(join.err, no_disk("media/A") + USAGE);
    EXPECT_EQ(join.status, 1);
    EXPECT_FALSE(dir.exists("out"));
}

// A split with its checksum list, interrupted (SIGINT) while it waits with
// the second stick in, goes on after its last whole piece when it is run
// again with that stick: the input's first bytes are checked against the
// list, the stick that is full gets no piece, and the joined sticks give
// the input back.
TEST(DiskPause, AnInterruptedSplitGoesOnAfterItsLastWholePiece)
{
    if (!OFFERS_NEW_MOUNTS)
        GTEST_SKIP() << "the portable build has no mount table";
    TempDir dir;
    StickDrawer drawer(dir);
    const int64_t stick_bytes = 8 << 20;
    for (const char *label : {"ONE", "TWO", "THREE"})
        if (!drawer.make(label, stick_bytes))
            GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    std::string input = random_bytes(20000000, 57);
    dir.write("in", input);
    ASSERT_TRUE(drawer.put_in("ONE"));
    bool changed = true;
    RunResult first = run_with_prompts(dir.path(), {"in", "media/ONE/part", "/F/V"}, "", [&](int prompt) {
        if (prompt == 2) {
            changed = drawer.take_out("ONE") && drawer.put_in("TWO") && changed;
            return std::string(" y");
        }
        if (prompt == 3)
            kill(prompted_process, SIGINT);
        return std::string(prompt == 1 ? " " : "");
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(first.status, 128 + SIGINT);
    std::string list_before = read_file(drawer.kept("TWO") + "/part.sha256");
    ASSERT_NE(list_before.find("# so far: 2 pieces, "), std::string::npos) << list_before;

    // Run again onto the second stick, which is still in, under its label.
    RunResult again = run_with_prompts(dir.path(), {"in", "media/TWO/part", "/F/V"}, "", [&](int prompt) {
        if (prompt == 1)
            return std::string(" y");
        if (prompt == 3) {
            changed = drawer.take_out("TWO") && drawer.put_in("THREE") && changed;
            return std::string(" y");
        }
        return std::string(prompt == 2 ? " " : "\x1b");
    });
    ASSERT_TRUE(changed);
    std::string three = drawer.place("THREE") + "/part";
    EXPECT_EQ(again.out, BANNER + insert_disk("media/TWO/part.001") + ERASE +
                             "Do you want to go on after media/TWO/part.002? (Y/N) Y\n" +
                             insert_disk("media/TWO/part.003") + ERASE + insert_disk("media/TWO/part.003") + ERASE +
                             yes_to(drawer.place("THREE"), "media/TWO/part.003") + writing(three + ".003"));
    EXPECT_EQ(again.err, no_room("media/TWO"));
    EXPECT_EQ(again.status, 0);
    // The second stick kept its list as it was; the third has the whole one.
    EXPECT_EQ(read_file(drawer.kept("TWO") + "/part.sha256"), list_before);
    std::string list = read_file(drawer.kept("THREE") + "/part.sha256");
    EXPECT_NE(list.find("# complete: 3 pieces, 20000000 bytes\n"), std::string::npos) << list;

    ASSERT_TRUE(drawer.take_out("THREE"));
    ASSERT_TRUE(drawer.put_in("ONE"));
    const char *labels[] = {"ONE", "TWO", "THREE"};
    RunResult join = run_with_prompts(dir.path(), {"/J/F/V/X", "media/ONE/part.001", "out"}, "", [&](int prompt) {
        if (prompt >= 2 && prompt <= 3) {
            changed = drawer.take_out(labels[prompt - 2]) && drawer.put_in(labels[prompt - 1]) && changed;
            return std::string(" y");
        }
        return std::string(prompt == 1 ? " " : "\x1b");
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(join.err, "");
    EXPECT_EQ(join.status, 0);
    EXPECT_TRUE(dir.read("out") == input);
}
