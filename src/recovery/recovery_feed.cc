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

// The slices go; readers still adding stretches to them are waited for
// first, as a piece's checksums may fail while they read.
static void give_up_slices(RecoveryFeed &feed)
{
    for (SliceShare &share : feed.shares)
        if (feed.handed && share.reader != nullptr)
            settle_stretch_reader(share.reader);
    feed.handed = false;
    feed.slices_kept = false;
    std::vector<std::vector<unsigned char>>().swap(feed.slices);
}

bool start_foretold_feed(RecoveryFeed &feed, uint32_t count, uint32_t per_piece, int64_t memory_limit,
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
    feed.per_piece = slices_per_piece(per_piece, files.size());
    feed.slice_size = set_slice_size(longest, feed.per_piece);
    // Names that come round again (past 999, under the disk pause) would
    // make one file of two.
    std::vector<std::string> names(files.size());
    std::transform(files.begin(), files.end(), names.begin(), [](const SetFile &file) { return file.name; });
    std::sort(names.begin(), names.end());
    bool names_once = std::adjacent_find(names.begin(), names.end()) == names.end();
    uint64_t recovery_slices = uint64_t{count} * feed.per_piece;
    if (files.empty() || !names_once || recovery_slices * feed.slice_size > static_cast<uint64_t>(memory_limit)) {
        give_up_slices(feed);
        return false;
    }
    // The set's order is the File IDs', which the foretold pieces give;
    // each piece's slices are numbered one after another.
    RecoverySet set = make_recovery_set(feed.slice_size, files);
    std::vector<uint32_t> firsts = first_slices(set);
    feed.foretold = foretold;
    for (const ForetoldPiece &piece : foretold) {
        uint32_t rank = 0;
        while (rank < set.files.size() && set.files[rank].name != last_component(piece.name))
            ++rank;
        feed.foretold_firsts.push_back(rank < firsts.size() ? firsts[rank] : 0);
    }
    feed.input_exponents = input_slice_exponents(input_slice_count(set));
    try {
        feed.slices.resize(static_cast<std::size_t>(recovery_slices));
        for (std::vector<unsigned char> &slice : feed.slices)
            slice.assign(static_cast<std::size_t>(feed.slice_size), 0);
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
}

bool start_fed_piece(RecoveryFeed &feed)
{
    drop_sums(feed);
    feed.fed = 0;
    feed.sums = start_recovery_sums(HASHED_START, static_cast<int64_t>(feed.slice_size));
    return feed.sums != nullptr;
}

// The share's tables are those of the input slice numbered `slice`: a
// foretold piece's slice enters each recovery slice with the factor its
// constant gives for that slice's exponent, and the one slice of pieces not
// foretold is their plain sum (`slice` 0).
static void make_share_tables(const RecoveryFeed &feed, SliceShare &share, uint64_t slice)
{
    if (share.tables_slice == slice)
        return;
    for (uint32_t i = 0; i < share.count; ++i) {
        uint16_t factor =
            feed.foretold.empty() ? 1 : recovery_factor(feed.input_exponents[slice], share.first + i);
        make_product_tables(factor, share.tables[i]);
    }
    share.tables_slice = slice;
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
    if (feed.foretold.empty()) {
        make_share_tables(feed, share, 0);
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
    if (piece >= feed.foretold.size() || at + length > feed.foretold[piece].length) {
        share.kept = false;
        return;
    }
    // The piece's slices in turn, each with the factors of its constant.
    while (length > 0) {
        uint64_t within = at % feed.slice_size;
        std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(length, feed.slice_size - within));
        make_share_tables(feed, share, feed.foretold_firsts[piece] + at / feed.slice_size);
        for (uint32_t i = 0; i < share.count; ++i)
            multiply_add(share.tables[i], bytes, feed.slices[share.first + i].data() + within, step, within);
        at += step;
        bytes += step;
        length -= step;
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
    bool whole = true;
    for (SliceShare &share : feed.shares) {
        if (feed.handed && share.reader != nullptr && !settle_stretch_reader(share.reader))
            whole = false;
        whole = whole && share.kept;
    }
    feed.handed = false;
    if (!whole && feed.slices_kept)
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
            settle_shares(feed);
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

// Takes the checksums of the pieces whose sums are made, or (`waiting`) of
// every piece. Sums that failed give the slices up: the pieces are read
// again.
static void settle_pieces(RecoveryFeed &feed, bool waiting)
{
    for (FedPiece &piece : feed.pieces) {
        if (piece.sums == nullptr)
            continue;
        if (!waiting && !piece_hash_made(piece.sums))
            break;
        HashOutcome outcome = finish_recovery_sums(piece.sums, piece.made);
        piece.sums = nullptr;
        if (outcome != HashOutcome::MADE) {
            drop_hash(piece.made.slice_hash);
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
    feed.pieces.push_back(piece);
    settle_pieces(feed, false);
}

bool feed_holds_slices(RecoveryFeed &feed)
{
    settle_shares(feed);
    settle_pieces(feed, true);
    if (!feed.slices_kept || feed.slices.empty())
        return false;
    if (feed.foretold.empty())
        return true;
    if (feed.pieces.size() != feed.foretold.size())
        return false;
    for (std::size_t i = 0; i < feed.pieces.size(); ++i) {
        const FedPiece &seen = feed.pieces[i];
        const ForetoldPiece &told = feed.foretold[i];
        if (last_component(seen.name) != last_component(told.name) || seen.length != told.length ||
            seen.made.start_hash != told.start_hash)
            return false;
    }
    return true;
}

bool fed_recovery_set(RecoveryFeed &feed, RecoverySet &set)
{
    uint64_t longest = 0;
    for (const FedPiece &piece : feed.pieces)
        longest = std::max(longest, piece.length);
    uint64_t slice_size = feed.slice_size > 0 ? feed.slice_size : std::max<uint64_t>(4, (longest + 3) / 4 * 4);
    std::vector<SetFile> files;
    bool whole = true;
    for (FedPiece &piece : feed.pieces) {
        if (piece.length == 0) {
            drop_hash(piece.made.slice_hash);
            continue;
        }
        SetFile file;
        file.name = last_component(piece.name);
        file.length = piece.length;
        file.hash = piece.made.hash;
        file.start_hash = piece.made.start_hash;
        file.slices = padded_slice_checksums(piece.made, piece.length, slice_size);
        for (const SliceChecksum &slice : file.slices)
            whole = whole && !slice.hash.empty();
        files.push_back(file);
    }
    feed.pieces.clear();
    set = make_recovery_set(slice_size, files);
    return whole;
}

void clear_recovery_feed(RecoveryFeed &feed)
{
    settle_shares(feed);
    for (SliceShare &share : feed.shares)
        share.tables_slice = UINT64_MAX;
    for (FedPiece &piece : feed.pieces) {
        if (piece.sums != nullptr)
            drop_piece_hash(piece.sums);
        drop_hash(piece.made.slice_hash);
    }
    feed.pieces.clear();
    for (std::vector<unsigned char> &slice : feed.slices)
        std::fill(slice.begin(), slice.end(), 0);
    if (!feed.foretold.empty())
        give_up_slices(feed);
    drop_sums(feed);
}
