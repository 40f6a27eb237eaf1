#include "split/engine.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/transfer.h"
#include "split/progress.h"

constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char FORM_FEED = 12;
constexpr unsigned char EOF_MARK = 26;

// On a terminal, where a long piece shows its progress, the bytes move in
// steps of this size.
constexpr int64_t PROGRESS_STEP = 8 << 20;
// A chunk shorter than a page shares no block with the input: it is cheaper
// written from the buffer than moved by a call of its own.
constexpr int64_t SMALL_CHUNK = 4096;

// The one buffer for file data; static, so there is no allocation to fail.
static unsigned char split_buffer[SPLIT_BUFFER_SIZE];

// A stream has no length: it is read where it stands and only once.
static bool reads_stream(const SplitState &split)
{
    return split.measured_length == UNKNOWN_LENGTH;
}

// Reads `length` input bytes at `offset` into the buffer; the count read,
// less only at the end of the input. A stream is read from where it stands.
static int64_t read_into_buffer(SplitState &split, int64_t offset, int64_t length)
{
    split.buffered_length = 0;
    std::size_t size = static_cast<std::size_t>(length);
    int64_t got = reads_stream(split) ? read_stream(settings.in_file, split_buffer, size)
                               : read_at(settings.in_file, offset, split_buffer, size);
    if (got < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    split.buffered_offset = offset;
    split.buffered_length = got;
    return got;
}

// A block within the known length is whole and is moved later without being
// read here; any other is read, and only a short one ends the input.
static void read_block(SplitState &split, bool read_now)
{
    BytesInHand &hand = split.hand;
    hand.p = hand.block_end;
    if (!read_now && hand.block_end + SPLIT_BUFFER_SIZE <= split.known_length) {
        hand.n = SPLIT_BUFFER_SIZE;
    } else {
        hand.n = read_into_buffer(split, hand.block_end, SPLIT_BUFFER_SIZE);
        if (hand.n == SPLIT_BUFFER_SIZE && !reads_stream(split))
            split.known_length = std::max(std::max(split.known_length, hand.block_end + hand.n),
                                          file_length(settings.in_file));
    }
    hand.block_end += hand.n;
    hand.end_reached = hand.n < SPLIT_BUFFER_SIZE;
}

// Adds to the bytes in hand the whole blocks after them that the allowance
// still takes: read one by one they would meet no rule, so they go out in
// one transfer. A short last block is never taken; only it can be trimmed.
static void take_whole_blocks(SplitState &split, int64_t room)
{
    BytesInHand &hand = split.hand;
    if (hand.end_reached)
        return;
    int64_t fitting = (room - hand.n) / SPLIT_BUFFER_SIZE;
    int64_t whole = (split.known_length - hand.block_end) / SPLIT_BUFFER_SIZE;
    int64_t taken = std::max<int64_t>(0, std::min(fitting, whole)) * SPLIT_BUFFER_SIZE;
    hand.n += taken;
    hand.block_end += taken;
}

static bool is_buffered(const SplitState &split, int64_t offset, int64_t length)
{
    return offset >= split.buffered_offset &&
           offset + length <= split.buffered_offset + split.buffered_length;
}

// `length` input bytes from `offset`, from the buffer when it holds them; a
// missing byte means the input shrank under us, which the pieces cannot follow.
// A stream's bytes in hand are always in the buffer.
static const unsigned char *fetch(SplitState &split, int64_t offset, int64_t length)
{
    if (!is_buffered(split, offset, length) &&
        (reads_stream(split) || read_into_buffer(split, offset, length) != length))
        report_fatal_error(ERROR_READING_INPUT);
    return split_buffer + (offset - split.buffered_offset);
}

// Highest position from `lowest` to `highest` that holds `delimiter`, or -1.
static int64_t find_last(const unsigned char *bytes, int64_t lowest, int64_t highest,
                         unsigned char delimiter)
{
    for (int64_t i = highest; i >= lowest; --i)
        if (bytes[i - lowest] == delimiter)
            return i;
    return -1;
}

// Where to end an output whose allowance runs out `target` bytes past the
// start of the bytes in hand: just after the last page or line end at or
// shortly before it. Position 0
// is never examined: that byte begins the output or the block. A piece sized
// to its disk must fit it, so there the byte beyond the allowance is not.
static int64_t find_cut(SplitState &split, int64_t target)
{
    int64_t highest = settings.fit_to_disk ? target - 1 : target;
    int64_t window = highest < CUT_WINDOW ? highest : CUT_WINDOW;
    // cppcheck-suppress knownConditionTrueFalse ; true only for a target of 0 (1 under fit), not always
    if (window <= 0)
        return target;
    int64_t lowest = highest - window + 1;
    const unsigned char *bytes = fetch(split, split.hand.p + lowest, window);
    unsigned char first = settings.cut_at_page ? FORM_FEED : LINE_FEED;
    unsigned char second = settings.cut_at_page ? LINE_FEED : CARRIAGE_RETURN;
    int64_t found = find_last(bytes, lowest, highest, first);
    if (found < 0)
        found = find_last(bytes, lowest, highest, second);
    return found < 0 ? target : found + 1;
}

// Bytes in hand left once a trailing run of one byte value is dropped.
static int64_t length_without_trailing_run(SplitState &split)
{
    const BytesInHand &hand = split.hand;
    const unsigned char *bytes = fetch(split, hand.p, hand.n);
    if (bytes[hand.n - 1] != bytes[hand.n - 2])
        return hand.n;
    int64_t length = hand.n - 1;
    while (length > 0 && bytes[length - 1] == bytes[hand.n - 1])
        --length;
    return length;
}

// A transfer that ends short of its stretch means the input shrank.
static void check_transfer(TransferResult result)
{
    if (result == TransferResult::WRITE_FAILED)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    if (result == TransferResult::READ_FAILED)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    if (result != TransferResult::DONE)
        report_fatal_error(ERROR_READING_INPUT);
}

// Moves the stretch still pending, in steps where its progress shows.
static void flush_pending(SplitState &split)
{
    // A transfer that goes through the buffer leaves other bytes in it.
    if (split.pending_length > 0)
        split.buffered_length = 0;
    int64_t step = output_is_terminal() ? PROGRESS_STEP : split.pending_length;
    while (split.pending_length > 0) {
        TransferCursor cursor{settings.in_file, split.pending_offset,
                              std::min(step, split.pending_length), settings.out_file,
                              split.piece_hash};
        int64_t moving = cursor.length;
        check_transfer(copy_input_range(cursor, split_buffer, sizeof split_buffer));
        split.pending_offset += moving;
        split.pending_length -= moving;
        split.piece_written += moving;
        note_progress(split.piece_written);
    }
}

// Stretches that follow each other go out in one transfer, so a piece whose
// size is a multiple of the file system's block can share all its blocks.
static void transfer_stretch(SplitState &split, int64_t offset, int64_t length)
{
    if (split.pending_length > 0 && split.pending_offset + split.pending_length != offset)
        flush_pending(split);
    if (split.pending_length == 0)
        split.pending_offset = offset;
    split.pending_length += length;
}

static void write_from_buffer(SplitState &split, const unsigned char *bytes, int64_t length)
{
    if (!write_all(settings.out_file, bytes, static_cast<std::size_t>(length)))
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    if (split.piece_hash != nullptr)
        add_to_sha256(split.piece_hash, bytes, static_cast<std::size_t>(length));
    split.piece_written += length;
    note_progress(split.piece_written);
}

// Writes the chunk a block at a time, up to and including the first mark.
static bool write_until_mark(SplitState &split, int64_t offset, int64_t length)
{
    while (length > 0) {
        int64_t step = length < SPLIT_BUFFER_SIZE ? length : SPLIT_BUFFER_SIZE;
        const unsigned char *bytes = fetch(split, offset, step);
        const void *mark = std::memchr(bytes, EOF_MARK, static_cast<std::size_t>(step));
        int64_t keep = mark ? static_cast<const unsigned char *>(mark) - bytes + 1 : step;
        write_from_buffer(split, bytes, keep);
        if (mark)
            return true;
        offset += step;
        length -= step;
    }
    return false;
}

bool write_chunk(SplitState &split, int64_t offset, int64_t length)
{
    // No open output (its name was taken in batch mode) is an error even for
    // an empty chunk, or a full disk would let the run go on past the name.
    if (settings.out_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    if (length == 0)
        return false;
    // Bytes already read go out from the buffer: a pseudo-file or a stream
    // may not give them again. So do short chunks, and those that /E must
    // look through.
    bool from_buffer = settings.stop_at_eof || length < SMALL_CHUNK || is_buffered(split, offset, length);
    if (!from_buffer) {
        transfer_stretch(split, offset, length);
        return false;
    }
    // Keeps the bytes in order; a transfer that fell back to the buffer
    // leaves other bytes there, which fetch then reads again.
    flush_pending(split);
    if (settings.stop_at_eof)
        return write_until_mark(split, offset, length);
    // A short chunk brings the rest of its block along for the next ones.
    if (!is_buffered(split, offset, length) && !reads_stream(split))
        read_into_buffer(split, offset,
                         std::max(length, std::min(SPLIT_BUFFER_SIZE, split.known_length - offset)));
    write_from_buffer(split, fetch(split, offset, length), length);
    return false;
}

// The whole blocks of a stream that the allowance still takes meet no rule
// (a cut falls in the block after them), so they go from the pipe to the
// piece in the kernel, taken as the blocks would be read. Not with /E or
// /D, whose rules may look at any block. False when the stream ended among
// them.
static bool move_whole_stream_blocks(SplitState &split, int64_t &room)
{
    BytesInHand &hand = split.hand;
    int64_t length = room / SPLIT_BUFFER_SIZE * SPLIT_BUFFER_SIZE;
    if (!split.splice_blocks || hand.end_reached || length == 0)
        return true;
    split.buffered_length = 0;
    int64_t step = output_is_terminal() ? PROGRESS_STEP : length;
    while (length > 0) {
        TransferCursor cursor{settings.in_file, 0, std::min(step, length), settings.out_file,
                              split.piece_hash};
        int64_t asked = cursor.length;
        TransferResult result = copy_stream(cursor, split_buffer, sizeof split_buffer);
        int64_t moved = asked - cursor.length;
        hand.block_end += moved;
        room -= moved;
        length -= moved;
        split.piece_written += moved;
        note_progress(split.piece_written);
        if (result == TransferResult::INPUT_ENDED)
            return false;
        check_transfer(result);
    }
    return true;
}

void announce_output()
{
    write_out("Writing " + settings.out_name + "\n");
}

SplitState start_split(int64_t length)
{
    SplitState split;
    split.measured_length = length;
    // A line or page cut looks only at the block it falls in; the mark and
    // the trailing run may be in any block.
    split.splice_blocks = reads_stream(split) && !settings.stop_at_eof && !settings.strip_trailing_dups;
    split.known_length = std::max<int64_t>(length, 0);
    read_block(split, true);
    return split;
}

// The current output ends inside the bytes in hand: at its allowance, or
// with line or page cutting just after a delimiter near it. False when the
// chunk met the end-of-file mark.
static bool cut_piece(SplitState &split, int64_t room)
{
    BytesInHand &hand = split.hand;
    // An allowance below 0 has no meaningful cut: the output stays empty.
    int64_t target = room < 0 ? 0 : room;
    int64_t cut = settings.cut_at_line || settings.cut_at_page ? find_cut(split, target) : target;
    if (write_chunk(split, hand.p, cut))
        return false;
    hand.n -= cut;
    hand.p += cut;
    // A new disk takes no more than its free space: no shortfall passes to it.
    split.carry = settings.fit_to_disk ? 0 : target - cut;
    split.read_pending = hand.n == 0;
    return true;
}

static bool copy_piece_bytes(SplitState &split)
{
    BytesInHand &hand = split.hand;
    // The first piece is copied even from an empty input; a later one only
    // when bytes are left for it.
    if (split.begun) {
        if (split.read_pending)
            read_block(split, false);
        if (hand.n == 0)
            return false;
    }
    split.begun = true;
    // Under fit-to-disk, max_size now holds the free space of this output's disk.
    int64_t room = settings.max_size + split.carry;
    split.carry = 0;
    split.piece_written = 0;
    start_progress(room);
    for (;;) {
        if (hand.n > room)
            return cut_piece(split, room);
        take_whole_blocks(split, room);
        if (settings.strip_trailing_dups && hand.end_reached && hand.n >= 2)
            hand.n = length_without_trailing_run(split);
        if (write_chunk(split, hand.p, hand.n))
            return false;
        room -= hand.n;
        if (!move_whole_stream_blocks(split, room))
            return false;
        read_block(split, false);
        if (hand.n == 0)
            return false;
        if (room == 0) {
            split.read_pending = false;
            return true;
        }
    }
}

bool copy_piece(SplitState &split)
{
    // Every output gets its digest, also one that stays empty.
    if (settings.write_checksums && (split.piece_hash = start_sha256()) == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    bool more = copy_piece_bytes(split);
    flush_pending(split);
    if (split.piece_hash != nullptr) {
        split.piece_digest = finish_sha256(split.piece_hash);
        split.piece_hash = nullptr;
        if (split.piece_digest.empty())
            report_fatal_error(ERROR_WRITING_OUTPUT);
    }
    return more;
}

void finish_split(const SplitState &split)
{
    if (settings.out_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    if (!reads_stream(split) && file_length(settings.in_file) < split.measured_length)
        report_fatal_error(ERROR_READING_INPUT);
}
