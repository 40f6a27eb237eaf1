#include "recovery/recovery_feed.h"

#include <algorithm>
#include <new>

#include "platform/disk.h"
#include "platform/paths.h"
#include "recovery/gf16.h"

// The most readers the slices are shared out between: each reads the input
// again and takes a core of its own.
constexpr uint32_t MOST_READERS = 4;

// Shares the slices out between readers, a few slices each; false without
// the memory for their tables.
static bool share_slices(RecoveryFeed &feed)
{
    uint32_t count = static_cast<uint32_t>(feed.slices.size());
    uint32_t cores = static_cast<uint32_t>(std::max(hashing_threads(), 1));
    uint32_t readers = std::min({count, cores, MOST_READERS});
    try {
        feed.shares.assign(readers, SliceShare{});
        for (uint32_t i = 0; i < readers; ++i) {
            SliceShare &share = feed.shares[i];
            share.first = i * count / readers;
            share.count = (i + 1) * count / readers - share.first;
            share.tables.resize(share.count);
        }
    } catch (const std::bad_alloc &) {
        feed.shares.clear();
        return false;
    }
    return true;
}

RecoveryFeed start_recovery_feed(int64_t memory_limit, int64_t expected)
{
    RecoveryFeed feed;
    feed.memory_limit = memory_limit;
    feed.slices.resize(1);
    if (!share_slices(feed))
        feed.slices_kept = false;
    if (feed.slices_kept && expected > 0 && expected <= memory_limit) {
        try {
            feed.slices[0].reserve(static_cast<std::size_t>(expected + 3) / 4 * 4);
        } catch (const std::bad_alloc &) {
            // Room is made as the pieces come, then.
        }
    }
    return feed;
}

// Waits for the packet hashes being made over the slices, and drops them.
static void drop_packet_hashes(RecoveryFeed &feed)
{
    for (Md5Beside *hash : feed.packet_hashes)
        finish_md5_beside(hash);
    feed.packet_hashes.clear();
}

// Waits for the readers to add every stretch handed over; false when a read
// failed or came short, or a share was not kept.
static bool readers_through(RecoveryFeed &feed)
{
    bool whole = true;
    for (SliceShare &share : feed.shares) {
        if (feed.handed && share.reader != nullptr && !settle_stretch_reader(share.reader))
            whole = false;
        whole = whole && share.kept;
    }
    feed.handed = false;
    return whole;
}

// No thread touches the slices once they are given up.
static void give_up_slices(RecoveryFeed &feed)
{
    readers_through(feed);
    drop_packet_hashes(feed);
    feed.slices_kept = false;
    std::vector<std::vector<unsigned char>>().swap(feed.slices);
}

bool start_foretold_feed(RecoveryFeed &feed, uint32_t count, int64_t memory_limit,
                         const std::vector<ForetoldPiece> &foretold)
{
    feed = RecoveryFeed{};
    feed.memory_limit = memory_limit;
    uint64_t longest = 0;
    std::vector<SetFile> files;
    for (const ForetoldPiece &piece : foretold) {
        longest = std::max(longest, piece.length);
        if (piece.length > 0)
            files.push_back(SetFile{last_component(piece.name), piece.length, "", piece.start_hash, {}, ""});
    }
    uint64_t slice_size = (longest + 3) / 4 * 4;
    // Names that come round again (past 999, under the disk pause) would
    // make one file of two.
    std::vector<std::string> names(files.size());
    std::transform(files.begin(), files.end(), names.begin(), [](const SetFile &file) { return file.name; });
    std::sort(names.begin(), names.end());
    bool names_once = std::adjacent_find(names.begin(), names.end()) == names.end();
    if (files.empty() || !names_once || count * slice_size > static_cast<uint64_t>(memory_limit)) {
        give_up_slices(feed);
        return false;
    }
    // The set's order is the File IDs', which the foretold pieces give.
    RecoverySet set = make_recovery_set(slice_size, files);
    feed.foretold = foretold;
    for (const ForetoldPiece &piece : foretold) {
        uint32_t rank = 0;
        while (rank < set.files.size() && set.files[rank].name != last_component(piece.name))
            ++rank;
        feed.foretold_exponents.push_back(input_slice_exponent(rank));
    }
    try {
        feed.slices.resize(count);
        for (std::vector<unsigned char> &slice : feed.slices)
            slice.assign(static_cast<std::size_t>(slice_size), 0);
    } catch (const std::bad_alloc &) {
        give_up_slices(feed);
        return false;
    }
    if (!share_slices(feed)) {
        give_up_slices(feed);
        return false;
    }
    return true;
}

static void drop_hash(Md5 *&hash)
{
    if (hash != nullptr)
        finish_md5(hash);
    hash = nullptr;
}

static void drop_sums(RecoveryFeed &feed)
{
    if (feed.sums != nullptr)
        drop_piece_hash(feed.sums);
    feed.sums = nullptr;
    drop_hash(feed.start_hash);
}

bool start_fed_piece(RecoveryFeed &feed)
{
    drop_sums(feed);
    feed.fed = 0;
    feed.sums = start_recovery_sums(HASHED_START);
    feed.start_hash = start_md5();
    return feed.sums != nullptr && feed.start_hash != nullptr;
}

// The piece's bytes from `feed.fed` on, as far as its start's hash covers.
static void hash_start(RecoveryFeed &feed, const unsigned char *bytes, std::size_t length)
{
    if (feed.fed < HASHED_START && feed.start_hash != nullptr)
        add_to_md5(feed.start_hash, bytes, std::min<std::size_t>(length, HASHED_START - feed.fed));
}

// The share's tables are those of the piece numbered `piece`: a foretold
// piece's bytes enter each slice with the factor its constant gives for that
// slice's exponent, and the one slice of pieces not foretold is their plain
// sum. False for a piece past those foretold.
static bool make_share_tables(const RecoveryFeed &feed, SliceShare &share, uint64_t piece)
{
    uint64_t key = feed.foretold.empty() ? 0 : piece;
    if (share.tables_piece == key)
        return true;
    if (!feed.foretold.empty() && piece >= feed.foretold.size())
        return false;
    for (uint32_t i = 0; i < share.count; ++i) {
        uint16_t factor = feed.foretold.empty() ? 1 : recovery_factor(feed.foretold_exponents[piece], share.first + i);
        make_product_tables(factor, share.tables[i]);
    }
    share.tables_piece = key;
    return true;
}

// The one slice of pieces not foretold has room for bytes up to `end` of
// every piece, as long as that fits the memory: it grows as the pieces come.
static bool make_room(const RecoveryFeed &feed, std::vector<unsigned char> &slice, uint64_t end)
{
    uint64_t needed = (end + 3) / 4 * 4;
    if (needed <= slice.capacity())
        return true;
    if (needed > static_cast<uint64_t>(feed.memory_limit))
        return false;
    try {
        slice.reserve(static_cast<std::size_t>(std::min<uint64_t>(std::max<uint64_t>(needed, 2 * slice.capacity()),
                                                                  static_cast<uint64_t>(feed.memory_limit))));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Adds bytes from `at` of the piece numbered `piece` to the share's slices,
// on its reader's thread or, with the readers settled, on the copy thread.
// What does not fit (a piece longer than foretold, or past the memory)
// leaves the share not kept: the slices are given up once settled.
static void add_to_share(RecoveryFeed &feed, SliceShare &share, uint64_t piece, uint64_t at,
                         const unsigned char *bytes, std::size_t length)
{
    if (!share.kept)
        return;
    if (!make_share_tables(feed, share, piece)) {
        share.kept = false;
        return;
    }
    if (feed.foretold.empty()) {
        // Bytes past the slice's end meet only zeros, and go in as they are,
        // with no zeros written first.
        std::vector<unsigned char> &slice = feed.slices[0];
        if (!make_room(feed, slice, at + length)) {
            share.kept = false;
            return;
        }
        if (at > slice.size())
            slice.resize(static_cast<std::size_t>(at), 0);
        std::size_t within = static_cast<std::size_t>(std::min<uint64_t>(length, slice.size() - at));
        multiply_add(share.tables[0], bytes, slice.data() + at, within, at);
        slice.insert(slice.end(), bytes + within, bytes + length);
        return;
    }
    for (uint32_t i = 0; i < share.count; ++i) {
        std::vector<unsigned char> &slice = feed.slices[share.first + i];
        if (at + length > slice.size()) {
            share.kept = false;
            return;
        }
        multiply_add(share.tables[i], bytes, slice.data() + at, length, at);
    }
}

// A reader's `see`: the bytes of a stretch handed over.
static void see_stretch(void *context, uint64_t piece, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    SliceShare &share = *static_cast<SliceShare *>(context);
    add_to_share(*share.feed, share, piece, at, bytes, length);
}

// Waits for the readers to add every stretch handed over; a read that
// failed or came short, or a share not kept, gives the slices up.
static void settle_shares(RecoveryFeed &feed)
{
    if (!readers_through(feed) && feed.slices_kept)
        give_up_slices(feed);
}

// Each share's reader, started at the first stretch; false (the slices
// given up) when one cannot be.
static bool start_readers(RecoveryFeed &feed)
{
    for (SliceShare &share : feed.shares) {
        if (share.reader != nullptr)
            continue;
        share.feed = &feed;
        share.reader = start_stretch_reader(StretchSink{see_stretch, &share});
        if (share.reader == nullptr) {
            give_up_slices(feed);
            return false;
        }
    }
    return true;
}

// Bytes added on the copy thread, once the readers are through.
static void add_here(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    settle_shares(feed);
    if (!feed.slices_kept)
        return;
    for (SliceShare &share : feed.shares)
        add_to_share(feed, share, feed.pieces.size(), at, bytes, length);
}

void add_to_slices(void *context, const unsigned char *bytes, std::size_t length)
{
    RecoveryFeed &feed = *static_cast<RecoveryFeed *>(context);
    hash_start(feed, bytes, length);
    add_here(feed, feed.fed, bytes, length);
    feed.fed += length;
}

void see_piece_bytes(void *context, const unsigned char *bytes, std::size_t length)
{
    hash_piece_bytes(static_cast<RecoveryFeed *>(context)->sums, bytes, length);
    add_to_slices(context, bytes, length);
}

void sum_input_stretch(RecoveryFeed &feed, FileHandle in, int64_t offset, int64_t length)
{
    hash_input_stretch(feed.sums, in, offset, length);
    // The start of a piece is read here: a few KiB, whose pages the copy
    // reads next.
    if (feed.fed < HASHED_START && length > 0) {
        unsigned char start[HASHED_START];
        std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(HASHED_START - feed.fed, static_cast<uint64_t>(length)));
        if (read_at(in, offset, start, wanted) == static_cast<int64_t>(wanted)) {
            hash_start(feed, start, wanted);
        } else {
            give_up_slices(feed);
        }
    }
    if (length > 0 && feed.slices_kept && start_readers(feed)) {
        for (SliceShare &share : feed.shares)
            read_stretch_beside(share.reader, in, offset, length, feed.pieces.size(), feed.fed);
        feed.handed = true;
    }
    feed.fed += static_cast<uint64_t>(std::max<int64_t>(length, 0));
}

void unsee_piece_bytes(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    add_here(feed, at, bytes, length);
}

// Which pieces' checksums settle_pieces takes: those made, up to the first
// one not made yet, or every one made, or those shorter than `shorter_than`
// and every one made, or every one (waiting for them).
enum class Settling { MADE_IN_ORDER, EVERY_MADE, SHORT, ALL };

// Takes the checksums of pieces whose sums are made. Sums that failed give
// the slices up: the pieces are read again.
static void settle_pieces(RecoveryFeed &feed, Settling settling, uint64_t shorter_than = 0)
{
    for (FedPiece &piece : feed.pieces) {
        if (piece.sums == nullptr)
            continue;
        bool waited = settling == Settling::ALL || (settling == Settling::SHORT && piece.length < shorter_than);
        if (!waited && !piece_hash_made(piece.sums)) {
            if (settling == Settling::MADE_IN_ORDER)
                break;
            continue;
        }
        RecoverySums sums;
        HashOutcome outcome = finish_recovery_sums(piece.sums, sums);
        piece.sums = nullptr;
        piece.crc = sums.crc;
        piece.slice_hash = sums.slice_hash;
        piece.hash = sums.hash;
        if (outcome != HashOutcome::MADE) {
            drop_hash(piece.slice_hash);
            give_up_slices(feed);
        }
    }
}

void finish_fed_piece(RecoveryFeed &feed, const std::string &name)
{
    FedPiece piece;
    piece.name = name;
    piece.length = feed.fed;
    piece.sums = feed.sums;
    feed.sums = nullptr;
    close_piece_hash(piece.sums);
    piece.start_hash = finish_md5(feed.start_hash);
    feed.start_hash = nullptr;
    if (piece.start_hash.empty()) {
        give_up_slices(feed);
    }
    feed.pieces.push_back(piece);
    settle_pieces(feed, Settling::MADE_IN_ORDER);
}

// Drops the pieces seen, with every hash of theirs still held.
static void clear_fed_pieces(RecoveryFeed &feed)
{
    for (FedPiece &piece : feed.pieces) {
        if (piece.sums != nullptr)
            drop_piece_hash(piece.sums);
        drop_hash(piece.slice_hash);
        finish_md5_beside(piece.padded);
    }
    feed.pieces.clear();
}

// The slices' size for the pieces seen: the longest piece's length, to a
// multiple of 4, and never empty.
static uint64_t fed_slice_size(const RecoveryFeed &feed)
{
    uint64_t longest = 0;
    for (const FedPiece &piece : feed.pieces)
        longest = std::max(longest, piece.length);
    return std::max<uint64_t>(4, (longest + 3) / 4 * 4);
}

// The set as far as its ID goes, which the pieces' names, lengths and
// starts make: without their checksums yet.
static RecoverySet set_of_pieces(const RecoveryFeed &feed)
{
    std::vector<SetFile> files;
    for (const FedPiece &piece : feed.pieces)
        if (piece.length > 0)
            files.push_back(SetFile{last_component(piece.name), piece.length, "", piece.start_hash, {}, ""});
    return make_recovery_set(fed_slice_size(feed), files);
}

static bool pieces_as_foretold(const RecoveryFeed &feed)
{
    if (feed.foretold.empty())
        return true;
    if (feed.pieces.size() != feed.foretold.size())
        return false;
    for (std::size_t i = 0; i < feed.pieces.size(); ++i) {
        const FedPiece &seen = feed.pieces[i];
        const ForetoldPiece &told = feed.foretold[i];
        if (last_component(seen.name) != last_component(told.name) || seen.length != told.length ||
            seen.start_hash != told.start_hash)
            return false;
    }
    return true;
}

// Each slice's recovery packet hash, begun while the last pieces' checksums
// are still being made: the slices are whole, and as long as the set's.
static void start_packet_hashes(RecoveryFeed &feed)
{
    RecoverySet set = set_of_pieces(feed);
    if (set.files.empty())
        return;
    try {
        for (std::vector<unsigned char> &slice : feed.slices)
            slice.resize(static_cast<std::size_t>(set.slice_size), 0);
    } catch (const std::bad_alloc &) {
        give_up_slices(feed);
        return;
    }
    for (uint32_t exponent = 0; exponent < feed.slices.size(); ++exponent) {
        Md5 *hash = start_recovery_packet_hash(set, exponent);
        Md5Beside *beside = hash == nullptr ? nullptr
                                            : start_md5_beside(hash, feed.slices[exponent].data(),
                                                               feed.slices[exponent].size());
        if (beside == nullptr) {
            give_up_slices(feed);
            return;
        }
        feed.packet_hashes.push_back(beside);
    }
}

// The slice hashes of the pieces whose checksums are taken go on over their
// padding side by side, a short piece's as soon as its checksums are made.
static void start_paddings(RecoveryFeed &feed)
{
    uint64_t slice_size = fed_slice_size(feed);
    for (FedPiece &piece : feed.pieces) {
        if (piece.slice_hash == nullptr || piece.length == 0)
            continue;
        piece.padded = start_md5_beside(piece.slice_hash, nullptr, 0, slice_size - piece.length);
        piece.slice_hash = nullptr;
    }
}

bool feed_holds_slices(RecoveryFeed &feed)
{
    settle_shares(feed);
    bool holds = feed.slices_kept && !feed.slices.empty() && pieces_as_foretold(feed);
    if (holds)
        start_packet_hashes(feed);
    // The pieces with padding to hash first, a short last one say: their
    // padding then runs beside the wait for the others.
    for (Settling settling : {Settling::EVERY_MADE, Settling::SHORT, Settling::ALL}) {
        settle_pieces(feed, settling, fed_slice_size(feed));
        if (holds && feed.slices_kept)
            start_paddings(feed);
    }
    return holds && feed.slices_kept;
}

bool fed_recovery_set(RecoveryFeed &feed, RecoverySet &set)
{
    uint64_t slice_size = fed_slice_size(feed);
    static const unsigned char zeros[4096] = {};
    start_paddings(feed);
    std::vector<SetFile> files;
    bool whole = true;
    for (FedPiece &piece : feed.pieces) {
        if (piece.length == 0)
            continue;
        SetFile file;
        file.name = last_component(piece.name);
        file.length = piece.length;
        file.hash = piece.hash;
        file.start_hash = piece.start_hash;
        uint32_t crc = piece.crc;
        for (uint64_t left = slice_size - piece.length; left > 0;) {
            std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof zeros));
            crc = add_to_crc32(crc, zeros, step);
            left -= step;
        }
        file.slices = {SliceChecksum{finish_md5_beside(piece.padded), crc}};
        piece.padded = nullptr;
        whole = whole && !file.slices[0].hash.empty();
        files.push_back(file);
    }
    clear_fed_pieces(feed);
    set = make_recovery_set(slice_size, files);
    return whole;
}

void clear_recovery_feed(RecoveryFeed &feed)
{
    settle_shares(feed);
    drop_packet_hashes(feed);
    for (SliceShare &share : feed.shares)
        share.tables_piece = UINT64_MAX;
    clear_fed_pieces(feed);
    for (std::vector<unsigned char> &slice : feed.slices)
        std::fill(slice.begin(), slice.end(), 0);
    if (!feed.foretold.empty())
        give_up_slices(feed);
    drop_sums(feed);
}
