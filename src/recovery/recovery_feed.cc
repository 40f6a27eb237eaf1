#include "recovery/recovery_feed.h"

#include <algorithm>
#include <new>

#include "platform/paths.h"
#include "recovery/gf16.h"

RecoveryFeed start_recovery_feed(int64_t memory_limit, int64_t expected)
{
    RecoveryFeed feed;
    feed.memory_limit = memory_limit;
    feed.slices = start_recovery_slices({0}, 0, 0);
    make_product_tables(1, feed.slices.tables[0]);
    if (expected > 0 && expected <= memory_limit) {
        try {
            feed.slices.data[0].reserve(static_cast<std::size_t>(expected + 3) / 4 * 4);
        } catch (const std::bad_alloc &) {
            // Room is made as the pieces come, then.
        }
    }
    return feed;
}

static void give_up_slices(RecoveryFeed &feed)
{
    feed.slices_kept = false;
    feed.slices = RecoverySlices{};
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
    uint32_t recovery_slices = count * feed.per_piece;
    if (files.empty() || !names_once ||
        recovery_slices * feed.slice_size > static_cast<uint64_t>(memory_limit)) {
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
    uint32_t input_slices = 0;
    for (const SetFile &file : set.files)
        input_slices += static_cast<uint32_t>(slices_of(file.length, feed.slice_size));
    feed.input_exponents = input_slice_exponents(input_slices);
    feed.slices = start_recovery_slices(exponents_from(0, recovery_slices), 0, feed.slice_size);
    if (feed.slices.data.empty()) {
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
    if (feed.slices_kept && !feed.foretold.empty() && feed.pieces.size() >= feed.foretold.size())
        give_up_slices(feed);
    feed.sums = start_recovery_sums(HASHED_START, static_cast<int64_t>(feed.slice_size));
    return feed.sums != nullptr;
}

// The one slice has room for bytes up to `end` of every piece, or is given
// up when that passes the memory: it grows as the pieces come.
static bool make_room(RecoveryFeed &feed, uint64_t end)
{
    if (!feed.slices_kept)
        return false;
    uint64_t needed = (end + 3) / 4 * 4;
    std::vector<unsigned char> &slice = feed.slices.data[0];
    if (needed <= slice.capacity())
        return true;
    if (needed > static_cast<uint64_t>(feed.memory_limit)) {
        give_up_slices(feed);
        return false;
    }
    try {
        slice.reserve(static_cast<std::size_t>(std::min<uint64_t>(std::max<uint64_t>(needed, 2 * slice.capacity()),
                                                                  static_cast<uint64_t>(feed.memory_limit))));
    } catch (const std::bad_alloc &) {
        give_up_slices(feed);
        return false;
    }
    return true;
}

// One slice of pieces not foretold is their plain sum, as long as the
// longest so far: bytes past its end meet only zeros, and go in as they
// are, with no zeros written first.
static void add_to_one_slice(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    if (!make_room(feed, at + length))
        return;
    std::vector<unsigned char> &slice = feed.slices.data[0];
    if (at > slice.size())
        slice.resize(static_cast<std::size_t>(at), 0);
    std::size_t within = static_cast<std::size_t>(std::min<uint64_t>(length, slice.size() - at));
    multiply_add(feed.slices.tables[0], bytes, slice.data() + at, within, at);
    slice.insert(slice.end(), bytes + within, bytes + length);
}

// A foretold piece's bytes go to its slices in turn, each with the factors
// its constant gives; bytes past the piece foretold give the slices up.
static void add_to_foretold_slices(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    if (!feed.slices_kept)
        return;
    std::size_t index = feed.pieces.size();
    if (index >= feed.foretold.size() || at + length > feed.foretold[index].length) {
        give_up_slices(feed);
        return;
    }
    while (length > 0) {
        uint64_t slice = at / feed.slice_size;
        uint64_t within = at % feed.slice_size;
        std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(length, feed.slice_size - within));
        add_input_bytes(feed.slices, feed.input_exponents[feed.foretold_firsts[index] + slice], within, bytes, step);
        at += step;
        bytes += step;
        length -= step;
    }
}

static void add_to_slice(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    if (feed.foretold.empty())
        add_to_one_slice(feed, at, bytes, length);
    else
        add_to_foretold_slices(feed, at, bytes, length);
}

void add_to_slices(void *context, const unsigned char *bytes, std::size_t length)
{
    RecoveryFeed &feed = *static_cast<RecoveryFeed *>(context);
    add_to_slice(feed, feed.fed, bytes, length);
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
}

void unsee_piece_bytes(RecoveryFeed &feed, uint64_t at, const unsigned char *bytes, std::size_t length)
{
    add_to_slice(feed, at, bytes, length);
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
    settle_pieces(feed, true);
    if (!feed.slices_kept || feed.slices.data.empty())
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
    for (FedPiece &piece : feed.pieces) {
        if (piece.sums != nullptr)
            drop_piece_hash(piece.sums);
        drop_hash(piece.made.slice_hash);
    }
    feed.pieces.clear();
    for (std::vector<unsigned char> &slice : feed.slices.data)
        std::fill(slice.begin(), slice.end(), 0);
    if (!feed.foretold.empty())
        give_up_slices(feed);
    drop_sums(feed);
}
