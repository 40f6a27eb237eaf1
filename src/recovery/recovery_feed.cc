#include "recovery/recovery_feed.h"

#include <algorithm>
#include <new>

#include "platform/paths.h"
#include "recovery/gf16.h"

RecoveryFeed start_recovery_feed(int64_t memory_limit, int64_t expected)
{
    RecoveryFeed feed;
    feed.memory_limit = memory_limit;
    if (expected > 0 && expected <= memory_limit) {
        try {
            feed.slice.reserve(static_cast<std::size_t>(expected + 3) / 4 * 4);
        } catch (const std::bad_alloc &) {
            // Room is made as the pieces come, then.
        }
    }
    return feed;
}

static void drop_hash(Md5 *&hash)
{
    if (hash != nullptr)
        finish_md5(hash);
    hash = nullptr;
}

bool start_fed_piece(RecoveryFeed &feed)
{
    drop_hash(feed.hash);
    drop_hash(feed.start_hash);
    feed.fed = 0;
    feed.crc = 0;
    feed.hash = start_md5();
    feed.start_hash = start_md5();
    return feed.hash != nullptr && feed.start_hash != nullptr;
}

// The slice holds bytes up to `end` of every piece, or is given up when
// that passes the memory.
static bool make_room(RecoveryFeed &feed, uint64_t end)
{
    if (!feed.slice_kept)
        return false;
    uint64_t needed = (end + 3) / 4 * 4;
    if (needed <= feed.slice.size())
        return true;
    if (needed > static_cast<uint64_t>(feed.memory_limit)) {
        feed.slice_kept = false;
        std::vector<unsigned char>().swap(feed.slice);
        return false;
    }
    try {
        if (needed > feed.slice.capacity())
            feed.slice.reserve(static_cast<std::size_t>(
                std::min<uint64_t>(std::max<uint64_t>(needed, 2 * feed.slice.capacity()),
                                   static_cast<uint64_t>(feed.memory_limit))));
        feed.slice.resize(static_cast<std::size_t>(needed), 0);
    } catch (const std::bad_alloc &) {
        feed.slice_kept = false;
        std::vector<unsigned char>().swap(feed.slice);
        return false;
    }
    return true;
}

// Exponent 0: the factor of every slice is 1, a plain sum.
static void add_to_slice(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    if (!make_room(feed, at + length))
        return;
    static const ProductTables plain_sum = [] {
        ProductTables tables;
        make_product_tables(1, tables);
        return tables;
    }();
    multiply_add(plain_sum, bytes, feed.slice.data() + at, length, at);
}

void see_piece_bytes(void *context, const unsigned char *bytes, std::size_t length)
{
    RecoveryFeed &feed = *static_cast<RecoveryFeed *>(context);
    add_to_md5(feed.hash, bytes, length);
    if (feed.fed < HASHED_START)
        add_to_md5(feed.start_hash, bytes,
                   static_cast<std::size_t>(std::min<uint64_t>(length, HASHED_START - feed.fed)));
    feed.crc = add_to_crc32(feed.crc, bytes, length);
    add_to_slice(feed, feed.fed, bytes, length);
    feed.fed += length;
}

void unsee_piece_bytes(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    add_to_slice(feed, at, bytes, length);
}

bool finish_fed_piece(RecoveryFeed &feed, const std::string &name)
{
    FedPiece piece;
    piece.name = name;
    piece.length = feed.fed;
    piece.crc = feed.crc;
    piece.slice_hash = copy_md5(feed.hash);
    piece.hash = finish_md5(feed.hash);
    piece.start_hash = finish_md5(feed.start_hash);
    feed.hash = nullptr;
    feed.start_hash = nullptr;
    bool whole = piece.slice_hash != nullptr && !piece.hash.empty() && !piece.start_hash.empty();
    if (!whole)
        drop_hash(piece.slice_hash);
    feed.pieces.push_back(piece);
    return whole;
}

bool fed_recovery_set(RecoveryFeed &feed, RecoverySet &set)
{
    uint64_t longest = 0;
    for (const FedPiece &piece : feed.pieces)
        longest = std::max(longest, piece.length);
    uint64_t slice_size = std::max<uint64_t>(4, (longest + 3) / 4 * 4);
    static const unsigned char zeros[4096] = {};
    std::vector<SetFile> files;
    bool whole = true;
    for (FedPiece &piece : feed.pieces) {
        if (piece.length == 0) {
            drop_hash(piece.slice_hash);
            continue;
        }
        SetFile file;
        file.name = last_component(piece.name);
        file.length = piece.length;
        file.hash = piece.hash;
        file.start_hash = piece.start_hash;
        uint32_t crc = piece.crc;
        for (uint64_t left = slice_size - piece.length; left > 0;) {
            std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof zeros));
            add_to_md5(piece.slice_hash, zeros, step);
            crc = add_to_crc32(crc, zeros, step);
            left -= step;
        }
        file.slices = {SliceChecksum{finish_md5(piece.slice_hash), crc}};
        piece.slice_hash = nullptr;
        whole = whole && !file.slices[0].hash.empty();
        files.push_back(file);
    }
    feed.pieces.clear();
    set = make_recovery_set(slice_size, files);
    return whole;
}

void clear_recovery_feed(RecoveryFeed &feed)
{
    for (FedPiece &piece : feed.pieces)
        drop_hash(piece.slice_hash);
    feed.pieces.clear();
    std::fill(feed.slice.begin(), feed.slice.end(), 0);
    drop_hash(feed.hash);
    drop_hash(feed.start_hash);
}
