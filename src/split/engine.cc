#include "split/engine.h"

#include <algorithm>
#include <cstring>

#include "files/names.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/transfer.h"
#include "run/errors.h"
#include "run/settings.h"

constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char FORM_FEED = 12;
constexpr unsigned char EOF_MARK = 26;

// The one buffer for file data; static, so there is no allocation to fail.
static unsigned char split_buffer[SPLIT_BUFFER_SIZE];
// The input bytes the buffer holds: `buffered_length` bytes from `buffered_offset`.
static int64_t buffered_offset = 0;
static int64_t buffered_length = 0;

// The bytes read but not yet written: `n` bytes of the input from `p`. Only
// their positions are kept; bytes are fetched when a rule must look at them.
struct BytesInHand {
    int64_t p = 0;
    int64_t n = 0;
    int64_t block_end = 0;    // where the next block read starts
    bool end_reached = false; // the last block read was short
};

// The input's length when the split started, and as far as reads have since
// found it: a file may grow while it is split, and a pseudo-file may hold
// more or less than its size says.
static int64_t measured_length = 0;
static int64_t known_length = 0;

// Reads `length` input bytes at `offset` into the buffer; the count read,
// less only at the end of the input.
static int64_t read_into_buffer(int64_t offset, int64_t length)
{
    buffered_length = 0;
    int64_t got = read_at(settings.in_file, offset, split_buffer, static_cast<std::size_t>(length));
    if (got < 0)
        report_error(ERROR_READING_INPUT);
    buffered_offset = offset;
    buffered_length = got;
    return got;
}

// A block within the known length is whole and is moved later without being
// read here; any other is read, and only a short one ends the input.
static void read_block(BytesInHand &hand, bool read_now)
{
    hand.p = hand.block_end;
    if (!read_now && hand.block_end + SPLIT_BUFFER_SIZE <= known_length) {
        hand.n = SPLIT_BUFFER_SIZE;
    } else {
        hand.n = read_into_buffer(hand.block_end, SPLIT_BUFFER_SIZE);
        if (hand.n == SPLIT_BUFFER_SIZE)
            known_length = std::max(std::max(known_length, hand.block_end + hand.n),
                                    file_length(settings.in_file));
    }
    hand.block_end += hand.n;
    hand.end_reached = hand.n < SPLIT_BUFFER_SIZE;
}

// Adds to the bytes in hand the whole blocks after them that the allowance
// still takes: read one by one they would meet no rule, so they go out in
// one transfer. A short last block is never taken; only it can be trimmed.
static void take_whole_blocks(BytesInHand &hand, int64_t room)
{
    if (hand.end_reached)
        return;
    int64_t fitting = (room - hand.n) / SPLIT_BUFFER_SIZE;
    int64_t whole = (known_length - hand.block_end) / SPLIT_BUFFER_SIZE;
    int64_t taken = std::max<int64_t>(0, std::min(fitting, whole)) * SPLIT_BUFFER_SIZE;
    hand.n += taken;
    hand.block_end += taken;
}

static bool is_buffered(int64_t offset, int64_t length)
{
    return offset >= buffered_offset && offset + length <= buffered_offset + buffered_length;
}

// `length` input bytes from `offset`, from the buffer when it holds them; a
// missing byte means the input shrank under us, which the pieces cannot follow.
static const unsigned char *fetch(int64_t offset, int64_t length)
{
    if (!is_buffered(offset, length) && read_into_buffer(offset, length) != length)
        report_error(ERROR_READING_INPUT);
    return split_buffer + (offset - buffered_offset);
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

// Where to end an output whose allowance runs out `target` bytes past `p`:
// just after the last page or line end at or shortly before it. Position 0
// is never examined: that byte begins the output or the block. A piece sized
// to its disk must fit it, so there the byte beyond the allowance is not.
static int64_t find_cut(int64_t p, int64_t target)
{
    int64_t highest = settings.fit_to_disk != 0 ? target - 1 : target;
    int64_t window = highest < CUT_WINDOW ? highest : CUT_WINDOW;
    // cppcheck-suppress knownConditionTrueFalse ; true only for a target of 0 (1 under fit), not always
    if (window <= 0)
        return target;
    int64_t lowest = highest - window + 1;
    const unsigned char *bytes = fetch(p + lowest, window);
    unsigned char first = settings.cut_at_page ? FORM_FEED : LINE_FEED;
    unsigned char second = settings.cut_at_page ? LINE_FEED : CARRIAGE_RETURN;
    int64_t found = find_last(bytes, lowest, highest, first);
    if (found < 0)
        found = find_last(bytes, lowest, highest, second);
    return found < 0 ? target : found + 1;
}

// Bytes in hand left once a trailing run of one byte value is dropped.
static int64_t length_without_trailing_run(const BytesInHand &hand)
{
    const unsigned char *bytes = fetch(hand.p, hand.n);
    if (bytes[hand.n - 1] != bytes[hand.n - 2])
        return hand.n;
    int64_t length = hand.n - 1;
    while (length > 0 && bytes[length - 1] == bytes[hand.n - 1])
        --length;
    return length;
}

static void check_transfer(TransferResult result)
{
    if (result == TransferResult::WRITE_FAILED)
        report_error(ERROR_WRITING_OUTPUT);
    if (result != TransferResult::DONE)
        report_error(ERROR_READING_INPUT);
}

// Writes the chunk a block at a time, up to and including the first mark.
static bool write_until_mark(int64_t offset, int64_t length)
{
    while (length > 0) {
        int64_t step = length < SPLIT_BUFFER_SIZE ? length : SPLIT_BUFFER_SIZE;
        const unsigned char *bytes = fetch(offset, step);
        const void *mark = std::memchr(bytes, EOF_MARK, static_cast<std::size_t>(step));
        int64_t keep = mark ? static_cast<const unsigned char *>(mark) - bytes + 1 : step;
        if (!write_all(settings.out_file, bytes, static_cast<std::size_t>(keep)))
            report_error(ERROR_WRITING_OUTPUT);
        if (mark)
            return true;
        offset += step;
        length -= step;
    }
    return false;
}

bool write_chunk(int64_t offset, int64_t length)
{
    // No open output (its name was taken in batch mode) is an error even for
    // an empty chunk, or a full disk would let the run go on past the name.
    if (settings.out_file == NO_FILE)
        report_error(ERROR_WRITING_OUTPUT);
    if (length == 0)
        return false;
    if (settings.stop_at_eof)
        return write_until_mark(offset, length);
    // Bytes already read go out from the buffer: a pseudo-file or a stream
    // may not give them again.
    if (is_buffered(offset, length)) {
        if (!write_all(settings.out_file, fetch(offset, length), static_cast<std::size_t>(length)))
            report_error(ERROR_WRITING_OUTPUT);
        return false;
    }
    int64_t copied;
    check_transfer(copy_input_range(settings.in_file, offset, length, settings.out_file,
                                    split_buffer, sizeof split_buffer, copied));
    return false;
}

void announce_output()
{
    write_out("Writing " + settings.out_name + "\n");
}

// With the disk pause the bytes must be on the disk before the user is
// asked to take it out.
void close_output()
{
    if (settings.out_file == NO_FILE)
        return;
    bool kept = settings.pause_for_disk == 0 || flush_to_device(settings.out_file);
    kept = close_file(settings.out_file) && kept;
    settings.out_file = NO_FILE;
    if (!kept)
        report_error(ERROR_WRITING_OUTPUT);
}

static void move_to_next_output()
{
    close_output();
    if (!open_next_output())
        ask_series_name();
    announce_output();
}

// The copy loop from the first output on; ends at the input's end or after
// the chunk that holds the end-of-file mark.
static void copy_pieces()
{
    int64_t room = settings.max_size;
    BytesInHand hand;
    // The first read comes before the first announcement: an input that
    // cannot be read at all shows no "Writing" line.
    read_block(hand, true);
    announce_output();
    do {
        if (hand.n > room) {
            // An allowance below 0 has no meaningful cut: the output stays empty.
            int64_t target = room < 0 ? 0 : room;
            int64_t cut = settings.cut_at_line || settings.cut_at_page ? find_cut(hand.p, target) : target;
            int64_t carry = target - cut;
            if (write_chunk(hand.p, cut))
                return;
            hand.n -= cut;
            hand.p += cut;
            move_to_next_output();
            // A new disk takes no more than its free space: no shortfall passes to it.
            room = settings.max_size + (settings.fit_to_disk != 0 ? 0 : carry);
            if (hand.n == 0)
                read_block(hand, false);
        } else {
            take_whole_blocks(hand, room);
            if (settings.strip_trailing_dups && hand.end_reached && hand.n >= 2)
                hand.n = length_without_trailing_run(hand);
            if (write_chunk(hand.p, hand.n))
                return;
            room -= hand.n;
            read_block(hand, false);
            if (room == 0 && hand.n != 0) {
                move_to_next_output();
                room = settings.max_size;
            }
        }
    } while (hand.n != 0);
}

void split_file()
{
    measured_length = file_length(settings.in_file);
    if (measured_length < 0)
        report_error(ERROR_READING_INPUT);
    known_length = measured_length;
    buffered_length = 0;
    copy_pieces();
    // A taken name in batch mode fails the run even when nothing more was
    // written: the series would hold a file this run did not write.
    if (settings.out_file == NO_FILE)
        report_error(ERROR_WRITING_OUTPUT);
    // A file cut shorter while it was split lost bytes the pieces cannot hold.
    if (file_length(settings.in_file) < measured_length)
        report_error(ERROR_READING_INPUT);
}
