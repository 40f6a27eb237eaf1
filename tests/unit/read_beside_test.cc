#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "platform/disk.h"
#include "platform/read_beside.h"
#include "test_data.h"

namespace {

// What a sink was shown: the bytes of each mark where their place puts
// them, and whether every call went on where the one before of its mark
// ended (the order they were handed over in).
struct Seen {
    std::map<uint64_t, std::string> bytes;
    bool in_order = true;
};

void see(void *context, uint64_t mark, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    Seen &seen = *static_cast<Seen *>(context);
    std::string &text = seen.bytes[mark];
    seen.in_order = seen.in_order && at == text.size();
    text.append(reinterpret_cast<const char *>(bytes), length);
}

} // namespace

// Stretches of every length, some going on from the one before and some
// not, under two marks that take turns: each mark's bytes come whole, in
// order, and a settle waits for all of them.
TEST(ReadBeside, StretchesAreShownInTheOrderHandedOverWithTheirMarksAndPlaces)
{
    RandomInputFile input(3 << 20, 3);
    FileHandle in = open_for_reading(input.path);
    ASSERT_NE(in, NO_FILE);
    Seen seen;
    StretchReader *reader = start_stretch_reader(StretchSink{see, &seen});
    ASSERT_NE(reader, nullptr);
    std::mt19937 random(5);
    std::map<uint64_t, std::string> expected;
    for (int round = 0; round < 3; ++round) {
        for (int64_t offset = 0; offset < static_cast<int64_t>(input.bytes.size());) {
            int64_t length = std::min<int64_t>(1 + random() % 200000, static_cast<int64_t>(input.bytes.size()) - offset);
            uint64_t mark = random() % 2;
            std::string &text = expected[mark];
            read_stretch_beside(reader, in, offset, length, mark, text.size());
            text += input.bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
            // Now and then a stretch is left out, so the next does not go on from it.
            offset += length + (random() % 4 == 0 ? 1000 : 0);
        }
        EXPECT_TRUE(settle_stretch_reader(reader));
        EXPECT_TRUE(seen.bytes == expected) << "round " << round;
    }
    EXPECT_TRUE(seen.in_order);
    close_file(in);
}

// A read that fails, or a stretch the input no longer holds, is the settle's
// outcome; nothing handed over after it is shown, and once settled the
// reader goes on.
TEST(ReadBeside, AFailedOrShortReadIsTheSettlesOutcomeAndNothingAfterItIsShown)
{
    RandomInputFile input(1 << 20, 3);
    FileHandle in = open_for_reading(input.path);
    ASSERT_NE(in, NO_FILE);
    const FileHandle never_opened = 900;
    struct Case {
        const char *label;
        FileHandle file;
        int64_t offset;
    };
    for (const Case &c : {Case{"unreadable", never_opened, 0}, Case{"shrunk", in, (1 << 20) - 1000}}) {
        SCOPED_TRACE(c.label);
        Seen seen;
        StretchReader *reader = start_stretch_reader(StretchSink{see, &seen});
        ASSERT_NE(reader, nullptr);
        read_stretch_beside(reader, in, 0, 300000, 0, 0);
        read_stretch_beside(reader, c.file, c.offset, 2000, 1, 0);
        read_stretch_beside(reader, in, 0, 5000, 2, 0);
        EXPECT_FALSE(settle_stretch_reader(reader));
        EXPECT_EQ(seen.bytes[0], input.bytes.substr(0, 300000));
        EXPECT_EQ(seen.bytes.count(2), 0u);
        read_stretch_beside(reader, in, 7, 5000, 3, 0);
        EXPECT_TRUE(settle_stretch_reader(reader));
        EXPECT_EQ(seen.bytes[3], input.bytes.substr(7, 5000));
    }
    close_file(in);
}
