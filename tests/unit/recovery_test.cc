// The field, the packets and the recovery files, held to the format's own
// numbers and to Debian's par2, which must verify and repair with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/recovery_files.h"
#include "platform/disk.h"
#include "recovery/gf16.h"
#include "recovery/packets.h"
#include "recovery/recovery_feed.h"
#include "test_data.h"

namespace {

// Carry-less multiplication with the reduction done bit by bit: the field
// as its definition gives it, with nothing of the tables.
uint16_t slow_multiply(uint16_t a, uint16_t b)
{
    uint32_t product = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (b & (1u << bit))
            product ^= uint32_t{a} << bit;
    for (int bit = 31; bit >= 16; --bit)
        if (product & (1u << bit))
            product ^= 0x1100Bu << (bit - 16);
    return static_cast<uint16_t>(product);
}

TEST(Field, MultipliesAsThePolynomialDefinesIt)
{
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        auto a = static_cast<uint16_t>(seed >> 8);
        seed = seed * 1103515245 + 12345;
        auto b = static_cast<uint16_t>(seed >> 8);
        ASSERT_EQ(gf_multiply(a, b), slow_multiply(a, b)) << a << " * " << b;
    }
    for (uint16_t a : {0, 1, 2, 0x8000, 0xFFFF}) {
        EXPECT_EQ(gf_multiply(a, 0), 0);
        EXPECT_EQ(gf_multiply(a, 1), a);
    }
    EXPECT_EQ(gf_power_of_two(16), 4107); // x^16 is x^12 + x^3 + x + 1
    EXPECT_EQ(gf_power_of_two(FIELD_ORDER), 1);
}

TEST(Field, InputConstantsAreTheFormatsList)
{
    const uint16_t listed[] = {2, 4, 16, 128, 256, 2048, 8192, 16384, 4107, 32856, 17132};
    std::vector<uint32_t> exponents = input_slice_exponents(32768);
    for (uint32_t i = 0; i < std::size(listed); ++i)
        EXPECT_EQ(gf_power_of_two(exponents[i]), listed[i]) << "constant " << i;
    // Every constant has the full order: no power of it below 65535 is 1;
    // there are as many as the format numbers input slices.
    EXPECT_EQ(exponents.size(), 32768u);
    EXPECT_LT(exponents.back(), FIELD_ORDER);
    for (uint32_t n : exponents)
        ASSERT_TRUE(n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) << n;
}

// multiply_add over a run of bytes, in pieces split at every odd and even
// place, against word-by-word products.
TEST(Field, MultiplyAddMatchesWordProductsWhereverTheBytesAreSplit)
{
    std::string in = random_bytes(1030, 7);
    for (uint16_t factor : {0, 1, 2, 0x1234, 0xFFFF}) {
        ProductTables tables;
        make_product_tables(factor, tables);
        std::vector<unsigned char> expected(in.size(), 0x5A);
        for (std::size_t i = 0; i < in.size(); i += 2) {
            uint16_t word = static_cast<uint16_t>(static_cast<unsigned char>(in[i]) |
                                                  static_cast<unsigned char>(in[i + 1]) << 8);
            uint16_t product = gf_multiply(word, factor);
            expected[i] ^= static_cast<unsigned char>(product & 0xFF);
            expected[i + 1] ^= static_cast<unsigned char>(product >> 8);
        }
        const auto *bytes = reinterpret_cast<const unsigned char *>(in.data());
        for (std::size_t cut : {0u, 1u, 2u, 7u, 512u, 1029u}) {
            std::vector<unsigned char> out(in.size(), 0x5A);
            multiply_add(tables, bytes, out.data(), cut, 0);
            multiply_add(tables, bytes + cut, out.data() + cut, in.size() - cut, cut);
            EXPECT_EQ(out, expected) << "factor " << factor << ", cut at " << cut;
        }
        // Each inner loop the machine has, from the portable one up, with a
        // tail shorter than a vector's step.
        for (const NamedLoop &inner : available_inner_loops()) {
            std::vector<unsigned char> out(in.size(), 0x5A);
            inner.loop(tables, bytes, out.data(), in.size());
            EXPECT_EQ(out, expected) << "factor " << factor << ", " << inner.name;
        }
    }
}

// Recovery files as the tests make them: created new, never announced.
FileHandle create_for_test(std::string &name, int64_t)
{
    return create_new_file(name);
}

int run(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The packets of a file, by their bytes, leaving out the creator's.
std::multiset<std::string> packets_of(const std::string &bytes)
{
    std::multiset<std::string> packets;
    for (std::size_t at = 0; at + 64 <= bytes.size();) {
        uint64_t length = 0;
        for (int i = 7; i >= 0; --i)
            length = length << 8 | static_cast<unsigned char>(bytes[at + 8 + static_cast<std::size_t>(i)]);
        std::string packet = bytes.substr(at, length);
        if (packet.compare(48, 15, std::string("PAR 2.0\0Creator", 15)) != 0)
            packets.insert(packet);
        at += length;
    }
    return packets;
}

class RecoveryFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (run("par2 --version") != 0)
            GTEST_SKIP() << "par2 is not installed (Debian's par2)";
        dir = make_temp_dir();
    }
    void TearDown() override
    {
        if (!dir.empty())
            remove_tree(dir);
    }
    // Pieces of the given lengths, pt.001 up; their names.
    std::vector<std::string> make_pieces(const std::vector<std::size_t> &lengths)
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            names.push_back(dir + "/pt.00" + std::to_string(i + 1));
            contents.push_back(random_bytes(lengths[i], static_cast<unsigned>(i + 3)));
            write_file(names.back(), contents.back());
        }
        return names;
    }
    void write_recovery(const std::vector<std::string> &names, int count, uint32_t per_piece, int64_t memory,
                        bool one_by_one = false, bool fit_to_piece = false)
    {
        std::vector<PieceSource> pieces = open_written_pieces(names);
        ASSERT_TRUE(write_recovery_files(dir + "/pt", pieces, count, per_piece, memory, create_for_test, one_by_one,
                                         fit_to_piece));
        for (const PieceSource &piece : pieces)
            close_file(piece.file);
    }
    int par2(const std::string &verb)
    {
        return run("cd " + dir + " && par2 " + verb + " -q pt.par2");
    }
    std::string dir;
    std::vector<std::string> contents;
};

TEST_F(RecoveryFiles, IndexPacketsAreThoseParTwoMakesForTheSameSlices)
{
    // Names whose lengths are and are not multiples of 4, and a piece
    // shorter than the slice; one slice a piece, and pieces cut into 4
    // (the last of each padded) and into 3 (30000 / 3 rounded up to 13336).
    std::vector<std::string> names = make_pieces({40000, 40000, 1234});
    for (auto [per_piece, size] : {std::pair{1u, "40000"}, std::pair{4u, "10000"}, std::pair{3u, "13336"}}) {
        write_recovery(names, 1, per_piece, DEFAULT_RECOVERY_MEMORY);
        std::string ours = read_file(dir + "/pt.par2");
        run("rm -rf " + dir + "/theirs " + dir + "/*.par2");
        ASSERT_EQ(run("mkdir " + dir + "/theirs && cp " + dir + "/pt.00? " + dir + "/theirs && cd " + dir +
                      "/theirs && par2 create -q -s" + size + " -c0 pt pt.001 pt.002 pt.003"),
                  0);
        EXPECT_EQ(packets_of(ours), packets_of(read_file(dir + "/theirs/pt.par2"))) << per_piece << " a piece";
    }
}

TEST_F(RecoveryFiles, ParTwoRebuildsUpToTheCountOfLostOrDamagedPieces)
{
    struct Case {
        std::vector<std::size_t> lengths;
        int count;
        uint32_t per_piece;
        int64_t memory; // small: the slices are made a stretch at a time
    };
    const Case cases[] = {
        {{5000}, 1, 1, DEFAULT_RECOVERY_MEMORY},
        {{30000, 30000, 30000, 17}, 1, 1, DEFAULT_RECOVERY_MEMORY},
        {{30000, 30000, 30000, 17}, 2, 1, 4096},
        {{65536, 65536, 65536, 65536, 65536, 1001}, 3, 1, DEFAULT_RECOVERY_MEMORY},
        {{65536, 65536, 65536, 65536, 65536, 1001}, 3, 1, 1000},
        {{777, 3000, 2999, 0}, 2, 1, DEFAULT_RECOVERY_MEMORY},
        {{5000}, 1, 4, DEFAULT_RECOVERY_MEMORY},
        {{30000, 30000, 30000, 17}, 2, 3, 4096},
        {{65536, 65536, 65536, 65536, 65536, 1001}, 3, 8, 1000},
        {{777, 3000, 2999, 0}, 2, 5, DEFAULT_RECOVERY_MEMORY},
        // Pieces shorter than the slices asked: slices of 4 bytes, four
        // recovery slices, one more than the longest piece has.
        {{9, 6, 3}, 1, 4, DEFAULT_RECOVERY_MEMORY},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        contents.clear();
        std::vector<std::string> names = make_pieces(c.lengths);
        write_recovery(names, c.count, c.per_piece, c.memory);
        std::string label = std::to_string(c.lengths.size()) + " pieces, /R" + std::to_string(c.count) + ", " +
                            std::to_string(c.per_piece) + " slices a piece, memory " + std::to_string(c.memory);
        ASSERT_EQ(par2("verify"), 0) << label;
        // The first lost, the others damaged in their middle.
        std::remove(names[0].c_str());
        for (int i = 1; i < c.count; ++i) {
            std::string damaged = contents[static_cast<std::size_t>(i)];
            if (!damaged.empty()) {
                damaged[damaged.size() / 2] ^= 0x40;
            }
            write_file(names[static_cast<std::size_t>(i)], damaged + "x");
        }
        EXPECT_EQ(par2("repair"), 0) << label;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(read_file(names[i]), contents[i]) << label << ", piece " << i + 1;
        // The repair keeps what it replaced as NAME.1.
        // One more than the count is beyond repair, and par2 says so.
        run("rm -f " + dir + "/*.1");
        for (int i = 0; i <= c.count && i < static_cast<int>(names.size()); ++i)
            std::remove(names[static_cast<std::size_t>(i)].c_str());
        if (c.count < static_cast<int>(names.size())) {
            EXPECT_NE(par2("repair"), 0) << label;
        }
    }
}

// Every file open at once, or one by one for the disk pause, with all the
// slices in memory, some of them, or a stretch of one at a time.
// With slices a piece, a few whole slices of every file a pass, or of the
// one file, groups that do not divide the slices, and stretches that do not
// divide a slice.
TEST_F(RecoveryFiles, ASmallMemoryMakesTheSameFiles)
{
    std::vector<std::string> names = make_pieces({100000, 100000, 99999});
    for (uint32_t per_piece : {1u, 4u}) {
        write_recovery(names, 3, per_piece, DEFAULT_RECOVERY_MEMORY);
        std::map<std::string, std::string> whole;
        for (const std::string &name : recovery_file_names(dir + "/pt", 3, per_piece)) {
            whole[name] = read_file(name);
            std::remove(name.c_str());
        }
        for (bool one_by_one : {false, true}) {
            for (int64_t memory :
                 {int64_t{3 * 4096}, int64_t{2 * 100000}, int64_t{100000 - 4}, int64_t{60000}}) {
                write_recovery(names, 3, per_piece, memory, one_by_one);
                for (const auto &[name, bytes] : whole) {
                    EXPECT_EQ(read_file(name), bytes) << name << " in " << memory
                                                      << (one_by_one ? ", one by one" : "");
                    std::remove(name.c_str());
                }
            }
        }
    }
}

// Recovery files that must each fit a disk the largest piece filled hold
// fewer slices, the larger files first, as par2 shares 16 slices out over 3
// files; in whatever memory, and par2 rebuilds two lost pieces from them.
TEST_F(RecoveryFiles, FilesThatFitADiskOfTheLargestPieceHoldFewerSlices)
{
    std::vector<std::string> names = make_pieces({100000, 100000, 99999});
    const std::vector<std::string> made = {"pt.vol00+6.par2", "pt.vol06+5.par2", "pt.vol11+5.par2"};
    std::map<std::string, std::string> first;
    for (int64_t memory : {DEFAULT_RECOVERY_MEMORY, int64_t{3 * 4096}, int64_t{60000}, int64_t{200000}}) {
        write_recovery(names, 2, 8, memory, true, true);
        for (const std::string &name : made) {
            std::string bytes = read_file(dir + "/" + name);
            EXPECT_LE(bytes.size(), 100000u) << name;
            EXPECT_GT(bytes.size(), 5 * 12500u) << name;
            if (first.count(name) == 0)
                first[name] = bytes;
            EXPECT_EQ(bytes, first[name]) << name << " in " << memory;
        }
        EXPECT_EQ(run("ls " + dir + "/*.vol*.par2 | wc -l | grep -qx 3"), 0) << memory;
        ASSERT_EQ(par2("verify"), 0) << memory;
        if (memory == DEFAULT_RECOVERY_MEMORY) {
            std::remove(names[0].c_str());
            std::remove(names[2].c_str());
            EXPECT_EQ(par2("repair"), 0);
            EXPECT_EQ(read_file(names[0]), contents[0]);
            EXPECT_EQ(read_file(names[2]), contents[2]);
        }
        run("rm -f " + dir + "/*.par2 " + dir + "/*.1");
    }
}

// As par2 names uniform recovery files: the first exponent padded to the
// width of the number of recovery slices, then the count.
TEST(RecoveryFileNames, AreThoseParTwoGivesTheSameSlices)
{
    EXPECT_EQ(recovery_file_names("part", 3, 1),
              (std::vector<std::string>{"part.par2", "part.vol0+1.par2", "part.vol1+1.par2", "part.vol2+1.par2"}));
    EXPECT_EQ(recovery_file_names("p", 2, 4), (std::vector<std::string>{"p.par2", "p.vol0+4.par2", "p.vol4+4.par2"}));
    EXPECT_EQ(recovery_file_names("p", 3, 4),
              (std::vector<std::string>{"p.par2", "p.vol00+4.par2", "p.vol04+4.par2", "p.vol08+4.par2"}));
    EXPECT_EQ(recovery_file_names("p", 10, 1)[1], "p.vol00+1.par2");
    EXPECT_EQ(recovery_file_names("p", 11, 1).back(), "p.vol10+1.par2");
    EXPECT_EQ(recovery_file_names("p", 12, 10)[1], "p.vol000+10.par2");
    EXPECT_EQ(recovery_file_names("p", 99, 100).back(), "p.vol9800+100.par2");
}

} // namespace

namespace {

// The pieces foretold must be the pieces seen, or the slices summed up on
// the way are not used.
TEST(RecoveryFeed, SlicesHoldOnlyForThePiecesForetold)
{
    std::vector<std::string> pieces = {random_bytes(40000, 5), random_bytes(40000, 6), random_bytes(333, 7)};
    std::vector<ForetoldPiece> foretold;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Md5 *hash = start_md5();
        add_to_md5(hash, reinterpret_cast<const unsigned char *>(pieces[i].data()),
                   std::min<std::size_t>(pieces[i].size(), HASHED_START));
        foretold.push_back({"dir/pt.00" + std::to_string(i + 1), pieces[i].size(), finish_md5(hash)});
    }
    struct Case {
        const char *label;
        std::size_t changed; // the piece seen otherwise; pieces.size() for none
        bool holds;
    };
    for (const Case &c : {Case{"as foretold", 3, true}, Case{"a start changed", 1, false},
                          Case{"a piece longer", 2, false}})
    for (uint32_t per_piece : {1u, 4u}) {
        RecoveryFeed feed;
        ASSERT_TRUE(start_foretold_feed(feed, 2, per_piece, 1 << 20, foretold));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::string bytes = pieces[i];
            if (i == c.changed && i == 2)
                bytes.push_back('x');
            else if (i == c.changed)
                bytes[0] = static_cast<char>(bytes[0] ^ 1);
            ASSERT_TRUE(start_fed_piece(feed));
            see_piece_bytes(&feed, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
            finish_fed_piece(feed, foretold[i].name);
        }
        EXPECT_EQ(feed_holds_slices(feed), c.holds) << c.label << ", " << per_piece << " a piece";
        clear_recovery_feed(feed);
    }
    // Slices larger than the memory are not kept at all.
    RecoveryFeed feed;
    EXPECT_FALSE(start_foretold_feed(feed, 3, 4, 100000, foretold));
    EXPECT_FALSE(feed_holds_slices(feed));
}

} // namespace

namespace {

// The input of a feed read again, open for reading.
struct FedInput : RandomInputFile {
    FileHandle file = NO_FILE;

    explicit FedInput(std::size_t length) : RandomInputFile(length, 9) { file = open_for_reading(path); }
    ~FedInput() { close_file(file); }
};

// How a piece reaches the feed: all its bytes seen as the copy writes them,
// or as stretches read again on the readers' threads, mixed with bytes seen
// (short stretches the copy writes itself) and with a start that is taken
// out again and seen once more, as a disk that filled early makes it.
enum class Feeding { SEEN, READ_AGAIN, CUT_BACK };

void feed_piece(RecoveryFeed &feed, const FedInput &input, std::size_t start, std::size_t length, Feeding how,
                std::mt19937 &random)
{
    ASSERT_TRUE(start_fed_piece(feed));
    if (how == Feeding::CUT_BACK) {
        std::size_t taken = std::min<std::size_t>(length, 70001);
        sum_input_stretch(feed, input.file, static_cast<int64_t>(start), static_cast<int64_t>(taken));
        unsee_piece_bytes(feed, 0, input.at(start), taken);
        ASSERT_TRUE(start_fed_piece(feed));
    }
    for (std::size_t done = 0; done < length;) {
        std::size_t step = std::min<std::size_t>(length - done, 1 + random() % 90000);
        if (how == Feeding::SEEN || random() % 5 == 0)
            see_piece_bytes(&feed, input.at(start + done), step);
        else
            sum_input_stretch(feed, input.file, static_cast<int64_t>(start + done), static_cast<int64_t>(step));
        done += step;
    }
}

// The slices summed from stretches read again on the readers' threads are
// those of the bytes seen, for one slice growing with the pieces, and for
// one and three pieces' worth of foretold pieces in one and in eight slices
// a piece.
TEST(RecoveryFeed, StretchesReadAgainAreSummedAsTheBytesSeen)
{
    const std::size_t piece_size = 300001;
    FedInput input(3 * piece_size + 12345);
    ASSERT_NE(input.file, NO_FILE);
    const int64_t length = static_cast<int64_t>(input.bytes.size());
    const std::vector<ForetoldPiece> foretold =
        foretell_pieces(input.file, length, static_cast<int64_t>(piece_size), "p", 1);
    ASSERT_EQ(foretold.size(), 4u);
    for (auto [count, per_piece] : {std::pair{1u, 0u}, std::pair{3u, 1u}, std::pair{1u, 8u}, std::pair{3u, 8u}}) {
        std::map<Feeding, std::vector<std::vector<unsigned char>>> slices;
        for (Feeding how : {Feeding::SEEN, Feeding::READ_AGAIN, Feeding::CUT_BACK}) {
            SCOPED_TRACE(testing::Message() << count << " slices, " << per_piece << " a piece, feeding "
                                            << static_cast<int>(how));
            std::mt19937 random(count);
            RecoveryFeed feed;
            if (per_piece == 0)
                feed = start_recovery_feed(1 << 20, static_cast<int64_t>(piece_size));
            else
                ASSERT_TRUE(start_foretold_feed(feed, count, per_piece, 4 << 20, foretold));
            for (std::size_t i = 0; i < foretold.size(); ++i) {
                feed_piece(feed, input, i * piece_size, foretold[i].length, how, random);
                finish_fed_piece(feed, foretold[i].name);
            }
            ASSERT_TRUE(feed_holds_slices(feed));
            slices[how] = feed.slices;
            RecoverySet set;
            ASSERT_TRUE(fed_recovery_set(feed, set));
            EXPECT_EQ(set.files.size(), 4u);
            clear_recovery_feed(feed);
        }
        EXPECT_TRUE(slices[Feeding::READ_AGAIN] == slices[Feeding::SEEN]) << count << " slices";
        EXPECT_TRUE(slices[Feeding::CUT_BACK] == slices[Feeding::SEEN]) << count << " slices";
    }
}

// A stretch the input no longer holds gives the slices up, as an unreadable
// one does: the pieces are then read again.
TEST(RecoveryFeed, AStretchThatCannotBeReadAgainGivesTheSlicesUp)
{
    FedInput input(200000);
    ASSERT_NE(input.file, NO_FILE);
    for (int64_t offset : {int64_t{150000}, int64_t{-1}}) {
        SCOPED_TRACE(offset);
        RecoveryFeed feed = start_recovery_feed(1 << 20, 100000);
        ASSERT_TRUE(start_fed_piece(feed));
        sum_input_stretch(feed, input.file, 0, 100000);
        if (offset < 0)
            sum_input_stretch(feed, 900, 100000, 100000);
        else
            sum_input_stretch(feed, input.file, offset, 100000);
        finish_fed_piece(feed, "p.001");
        EXPECT_FALSE(feed_holds_slices(feed));
        clear_recovery_feed(feed);
    }
}

} // namespace
