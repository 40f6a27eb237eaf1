#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/disk.h"
#include "platform/hash.h"
#include "platform/hash_beside.h"

namespace {

// A file of random bytes in the temporary directory, removed at the end.
struct RandomFile {
    std::string path;
    std::string bytes;

    explicit RandomFile(std::size_t length)
    {
        std::mt19937 random(7);
        bytes.resize(length);
        for (char &c : bytes)
            c = static_cast<char>(random());
        char name[] = "/tmp/hash-beside-XXXXXX";
        int file = mkstemp(name);
        path = name;
        EXPECT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(file);
    }
    ~RandomFile() { std::remove(path.c_str()); }
};

std::string digest_of(const std::string &bytes)
{
    Sha256 *hash = start_sha256();
    add_to_sha256(hash, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return finish_sha256(hash);
}

const unsigned char *bytes_at(const std::string &bytes, std::size_t offset)
{
    return reinterpret_cast<const unsigned char *>(bytes.data()) + offset;
}

} // namespace

// More pieces than the threads take at once, each handed over as a mix of
// stretches to read again (some following each other) and bytes, and every
// digest taken only at the end, as the checksum list takes them.
TEST(HashBeside, PiecesHashedSideBySideEachGetTheirOwnDigest)
{
    RandomFile input(3 << 20);
    FileHandle in = open_for_reading(input.path);
    ASSERT_NE(in, NO_FILE);
    std::mt19937 random(11);
    std::vector<PieceHash *> hashes;
    std::vector<std::string> expected;
    for (int piece = 0; piece < 14; ++piece) {
        PieceHash *hash = start_piece_hash();
        ASSERT_NE(hash, nullptr);
        std::string bytes;
        for (int part = 0; part < 6; ++part) {
            std::size_t offset = random() % (input.bytes.size() - 400000);
            std::size_t length = piece == 0 ? 0 : random() % 400000;
            if (part % 3 == 2) {
                hash_piece_bytes(hash, bytes_at(input.bytes, offset), length % 70000);
                bytes += input.bytes.substr(offset, length % 70000);
            } else {
                hash_input_stretch(hash, in, offset, length / 2);
                hash_input_stretch(hash, in, offset + length / 2, length - length / 2);
                bytes += input.bytes.substr(offset, length);
            }
        }
        close_piece_hash(hash);
        hashes.push_back(hash);
        expected.push_back(digest_of(bytes));
    }
    for (std::size_t k = 0; k < hashes.size(); ++k) {
        std::string digest;
        EXPECT_EQ(finish_piece_hash(hashes[k], digest), HashOutcome::MADE) << "piece " << k;
        EXPECT_EQ(digest, expected[k]) << "piece " << k;
    }
    close_file(in);
}

// The sums a recovery set takes of a piece: its MD5, the MD5 of its start,
// and each slice's MD5 and CRC-32, the last one's MD5 going on for its
// padding; for pieces shorter than the start, than what the copy thread
// hashes itself, and longer than both, all side by side; for one slice a
// piece (0), and slices that a piece's length does and does not divide.
TEST(HashBeside, RecoverySumsAreThoseOfThePiecesBytes)
{
    RandomFile input(2 << 20);
    FileHandle in = open_for_reading(input.path);
    ASSERT_NE(in, NO_FILE);
    const std::size_t start = 16384;
    const std::size_t lengths[] = {0, 1000, start + 1, 60000, 900000, 1500000, 2 << 20};
    auto md5_of = [](const std::string &bytes) {
        Md5 *hash = start_md5();
        add_to_md5(hash, bytes_at(bytes, 0), bytes.size());
        return finish_md5(hash);
    };
    for (std::size_t slice_size : {std::size_t{0}, std::size_t{1000}, std::size_t{300000}}) {
        std::vector<PieceHash *> hashes;
        for (std::size_t length : lengths) {
            PieceHash *hash = start_recovery_sums(start, static_cast<int64_t>(slice_size));
            ASSERT_NE(hash, nullptr);
            // The first third as bytes, the rest as two stretches.
            hash_piece_bytes(hash, bytes_at(input.bytes, 0), length / 3);
            hash_input_stretch(hash, in, static_cast<int64_t>(length / 3), static_cast<int64_t>(length / 2));
            hash_input_stretch(hash, in, static_cast<int64_t>(length / 3 + length / 2),
                               static_cast<int64_t>(length - length / 3 - length / 2));
            close_piece_hash(hash);
            hashes.push_back(hash);
        }
        for (std::size_t k = 0; k < hashes.size(); ++k) {
            std::string bytes = input.bytes.substr(0, lengths[k]);
            std::string where = std::to_string(lengths[k]) + " in slices of " + std::to_string(slice_size);
            RecoverySums sums;
            ASSERT_EQ(finish_recovery_sums(hashes[k], sums), HashOutcome::MADE) << where;
            EXPECT_EQ(sums.hash, md5_of(bytes)) << where;
            EXPECT_EQ(sums.start_hash, md5_of(bytes.substr(0, start))) << where;
            std::size_t step = slice_size == 0 ? bytes.size() : slice_size;
            std::size_t whole = bytes.empty() ? 0 : (bytes.size() - 1) / step;
            ASSERT_EQ(sums.slices.size(), whole) << where;
            for (std::size_t i = 0; i < whole; ++i) {
                std::string slice = bytes.substr(i * step, step);
                EXPECT_EQ(sums.slices[i].hash, md5_of(slice)) << where << ", slice " << i;
                EXPECT_EQ(sums.slices[i].crc, add_to_crc32(0, bytes_at(slice, 0), slice.size())) << where;
            }
            std::string last = bytes.substr(whole * step);
            EXPECT_EQ(sums.crc, add_to_crc32(0, bytes_at(last, 0), last.size())) << where;
            ASSERT_NE(sums.slice_hash, nullptr);
            add_to_md5(sums.slice_hash, bytes_at(input.bytes, 0), 10);
            EXPECT_EQ(finish_md5(sums.slice_hash), md5_of(last + input.bytes.substr(0, 10))) << where;
        }
    }
    close_file(in);
}

// A read that fails, or a stretch the input no longer holds, is the hash's
// outcome, with the reason noted where the digest is taken; the hashes
// beside it and after it are not touched, nor is one that is given up.
TEST(HashBeside, AFailureOrAHashGivenUpStaysWithItsOwnPiece)
{
    RandomFile input(1 << 20);
    FileHandle in = open_for_reading(input.path);
    ASSERT_NE(in, NO_FILE);
    const FileHandle never_opened = 900;
    PieceHash *whole = start_piece_hash();
    PieceHash *unreadable = start_piece_hash();
    PieceHash *shrunk = start_piece_hash();
    PieceHash *given_up = start_piece_hash();
    hash_input_stretch(whole, in, 0, 600000);
    // Past what the copy thread hashes itself, so that these fail on a
    // hashing thread; the small ones below fail on the copy thread.
    hash_input_stretch(unreadable, never_opened, 0, 200000);
    hash_piece_bytes(unreadable, bytes_at(input.bytes, 0), 10);
    hash_input_stretch(shrunk, in, (1 << 20) - 100000, 200000);
    PieceHash *small_unreadable = start_piece_hash();
    PieceHash *small_shrunk = start_piece_hash();
    hash_input_stretch(small_unreadable, never_opened, 0, 1000);
    hash_input_stretch(small_shrunk, in, (1 << 20) - 100, 200);
    hash_input_stretch(given_up, in, 0, 1 << 20);
    drop_piece_hash(given_up);
    hash_input_stretch(whole, in, 600000, (1 << 20) - 600000);
    for (PieceHash *hash : {whole, unreadable, shrunk})
        close_piece_hash(hash);
    std::string digest;
    for (PieceHash *hash : {shrunk, small_shrunk})
        EXPECT_EQ(finish_piece_hash(hash, digest), HashOutcome::INPUT_SHRANK);
    for (PieceHash *hash : {unreadable, small_unreadable}) {
        note_failure(0);
        EXPECT_EQ(finish_piece_hash(hash, digest), HashOutcome::READ_FAILED);
        EXPECT_EQ(last_failure_reason(), "Bad file descriptor");
    }
    EXPECT_EQ(finish_piece_hash(whole, digest), HashOutcome::MADE);
    EXPECT_EQ(digest, digest_of(input.bytes));
    close_file(in);
}

// A hashing thread leaves the processor its starter runs on, at once, and
// may come back to it later: its mask stays as it was. A thread that may
// run only there stays, and leaving another processor does not move it.
TEST(HashBeside, AThreadLeavesTheProcessorItWasToldToLeave)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    if (current_processor() < 0 || cpus.size() < 2)
        GTEST_SKIP() << "this system runs the test on one processor";
    const int a = cpus[0];
    const int b = cpus[1];
    struct Case {
        std::vector<int> mask;
        int leave;
        int runs_on;
    };
    const Case cases[] = {{{a, b}, a, b}, {{a}, a, a}, {{a, b}, b, a}, {{a, b}, -1, a}};
    for (const Case &test : cases) {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int cpu : test.mask)
            CPU_SET(cpu, &mask);
        int ran_on = -1;
        bool mask_kept = false;
        std::thread([&] {
            cpu_set_t here;
            CPU_ZERO(&here);
            CPU_SET(a, &here);
            // On `a` first, then allowed the case's mask, as a thread
            // started beside its starter.
            if (sched_setaffinity(0, sizeof here, &here) != 0 || sched_setaffinity(0, sizeof mask, &mask) != 0)
                return;
            leave_processor(test.leave);
            ran_on = current_processor();
            cpu_set_t after;
            mask_kept = sched_getaffinity(0, sizeof after, &after) == 0 && CPU_EQUAL(&after, &mask);
        }).join();
        EXPECT_EQ(ran_on, test.runs_on) << "leaving " << test.leave;
        EXPECT_TRUE(mask_kept) << "leaving " << test.leave;
    }
}
