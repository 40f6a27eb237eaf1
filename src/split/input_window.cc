#include "split/input_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/disk.h"
#include "platform/transfer.h"

constexpr unsigned char EOF_MARK = 26;

// A stretch shorter than a page shares no block with the input: it is
// cheaper read and written than moved by a call of its own.
constexpr int64_t SMALL_CHUNK = 4096;
// The most read bytes still undecided when the next block is read: those of
// one boundary window.
constexpr int64_t KEPT_CAPACITY = CUT_WINDOW + 1;

// Static buffers, so there is no allocation to fail: the last block read
// (a stream's up to STREAM_READ_SIZE), the undecided bytes before it, and the bytes read again by position (or
// of a run) on their way out or to a look.
static unsigned char block_bytes[STREAM_READ_SIZE];
static unsigned char kept_bytes[KEPT_CAPACITY];
static unsigned char reread_bytes[SPLIT_BUFFER_SIZE];

static bool is_stream(const InputWindow &window)
{
    return window.kind == InputKind::STREAM;
}

static int64_t held_total(const ReadBytes &held)
{
    return held.kept_length + held.run_length + (held.block_length - held.block_start);
}

// Where the held bytes begin; the unwritten bytes before are read again.
static int64_t held_offset(const InputWindow &window)
{
    return window.read_end - held_total(window.held);
}

int64_t input_end(const InputWindow &window)
{
    bool drops_run = settings.strip_trailing_dups && window.read_end - window.trailing_start >= 2;
    return drops_run ? window.trailing_start : window.read_end;
}

int64_t known_input_end(const InputWindow &window)
{
    if (window.end_reached)
        return input_end(window);
    if (!settings.strip_trailing_dups)
        return window.read_end;
    return std::max(window.trailing_start, std::min(window.run_free_end, window.read_end));
}

// Reads up to `wanted` bytes of the input again at `offset`, of which at
// least `needed` must come: a missing byte means the input shrank under us.
static int64_t read_input_again(const InputWindow &window, int64_t offset, unsigned char *to, int64_t wanted,
                                int64_t needed)
{
    int64_t got = read_at(window.in_file, offset, to, static_cast<std::size_t>(wanted));
    if (got < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    if (got < needed)
        report_fatal_error(ERROR_READING_INPUT);
    return got;
}

// Bytes before the held ones are read again by position, the held ones come
// from where they are kept.
void copy_input(InputWindow &window, int64_t offset, int64_t length, unsigned char *to)
{
    int64_t start = held_offset(window);
    if (offset < start) {
        int64_t reread = std::min(length, start - offset);
        read_input_again(window, offset, to, reread, reread);
        offset += reread;
        length -= reread;
        to += reread;
    }
    // Each part of the held bytes in turn; `at` counts from the part's start.
    const ReadBytes &held = window.held;
    int64_t at = offset - start;
    int64_t from_kept = std::clamp<int64_t>(held.kept_length - at, 0, length);
    if (from_kept > 0)
        std::memcpy(to, kept_bytes + held.kept_start + at, static_cast<std::size_t>(from_kept));
    at = std::max<int64_t>(0, at - held.kept_length);
    length -= from_kept;
    to += from_kept;
    int64_t from_run = std::clamp<int64_t>(held.run_length - at, 0, length);
    std::memset(to, held.run_value, static_cast<std::size_t>(from_run));
    at = std::max<int64_t>(0, at - held.run_length);
    length -= from_run;
    to += from_run;
    if (length > 0)
        std::memcpy(to, block_bytes + held.block_start + at, static_cast<std::size_t>(length));
}

// Before a block read replaces the last one: the held bytes that are still
// undecided move to `kept` (a window's worth at most, since every byte before
// the window was written), and under /D the trailing run becomes a value and
// a count, however long it is.
static void keep_held_bytes(InputWindow &window)
{
    ReadBytes &held = window.held;
    int64_t start = held_offset(window);
    // Bytes of the run before `run_free_end` may have been written already.
    int64_t run_start = settings.strip_trailing_dups ? std::max(window.trailing_start, start) : window.read_end;
    int64_t length = run_start - start;
    if (length > KEPT_CAPACITY)
        std::abort(); // every byte before the window has been written
    unsigned char value = held.run_value;
    if (run_start < window.read_end)
        copy_input(window, run_start, 1, &value);
    // The kept bytes come first and only move down, then the run, then the block.
    int64_t from_kept = std::min(length, held.kept_length);
    std::memmove(kept_bytes, kept_bytes + held.kept_start, static_cast<std::size_t>(from_kept));
    int64_t from_run = std::min(length - from_kept, held.run_length);
    std::memset(kept_bytes + from_kept, held.run_value, static_cast<std::size_t>(from_run));
    std::memcpy(kept_bytes + from_kept + from_run, block_bytes + held.block_start,
                static_cast<std::size_t>(length - from_kept - from_run));
    held.kept_start = 0;
    held.kept_length = length;
    held.run_length = window.read_end - run_start;
    held.run_value = value;
    held.block_start = held.block_length = 0;
}

// Under /D: where the run of one value that ends the input read so far
// begins, after the block of `length` bytes just read at `offset`. A block
// that goes on with the run's value adds to its count.
static void follow_trailing_run(InputWindow &window, int64_t offset, int64_t length)
{
    ReadBytes &held = window.held;
    int64_t same = 0;
    if (held.run_length > 0)
        while (same < length && block_bytes[same] == held.run_value)
            ++same;
    held.run_length += same;
    held.block_start = same;
    if (same == length)
        return;
    int64_t first = length - 1;
    while (first > same && block_bytes[first - 1] == block_bytes[length - 1])
        --first;
    window.trailing_start = offset + first;
}

// Reads the next block into the buffer: a file's by position, a stream's
// where it stands. A file's whole blocks past it make its known length grow.
static void read_into_block(InputWindow &window)
{
    keep_held_bytes(window);
    int64_t offset = window.read_end;
    int64_t got = is_stream(window)
                      ? read_stream_ahead(window.in_file, block_bytes, SPLIT_BUFFER_SIZE,
                                          static_cast<std::size_t>(window.stream_read_size))
                      : read_at(window.in_file, offset, block_bytes, SPLIT_BUFFER_SIZE);
    if (got < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    window.held.block_offset = offset;
    window.held.block_start = 0;
    window.held.block_length = got;
    // A file's bytes within its known length can be read again, so long
    // stretches of them may still move in the kernel.
    window.held.block_rereadable = !is_stream(window) && offset + got <= window.known_length;
    window.read_end += got;
    window.end_reached = got < SPLIT_BUFFER_SIZE;
    if (!window.end_reached && !is_stream(window))
        window.known_length = std::max(std::max(window.known_length, window.read_end),
                                       file_length(window.in_file));
    if (settings.strip_trailing_dups)
        follow_trailing_run(window, offset, got);
}

// A whole block within the known length is only counted, unless read bytes
// are held (the order of the bytes must stay simple) or /D must see it. A
// stream's known length stays 0, so its blocks are always read.
void read_next_block(InputWindow &window)
{
    int64_t countable_end = settings.strip_trailing_dups ? window.run_free_end : window.known_length;
    bool counted = held_total(window.held) == 0 && window.read_end + SPLIT_BUFFER_SIZE <= countable_end;
    if (!counted) {
        read_into_block(window);
        return;
    }
    window.read_end += SPLIT_BUFFER_SIZE;
    // No run is followed through bytes that were not looked at.
    window.trailing_start = window.read_end;
}

// Where the run of one value that ends the first `length` bytes of a file
// begins: the file only grows or is an error, so no byte before it can be
// part of the trailing run the split drops.
static int64_t start_of_last_run(FileHandle in_file, int64_t length)
{
    int64_t end = length;
    unsigned char value = 0;
    while (end > 0) {
        int64_t step = std::min(end, SPLIT_BUFFER_SIZE);
        if (read_at(in_file, end - step, reread_bytes, static_cast<std::size_t>(step)) != step)
            return 0;
        if (end == length)
            value = reread_bytes[step - 1];
        for (int64_t i = step; i > 0; --i)
            if (reread_bytes[i - 1] != value)
                return end - step + i;
        end -= step;
    }
    return 0;
}

InputWindow open_window(FileHandle in_file, int64_t start, int64_t length)
{
    InputWindow window;
    window.in_file = in_file;
    window.kind = length == UNKNOWN_LENGTH ? InputKind::STREAM : InputKind::FILE_BY_POSITION;
    window.splice_blocks = is_stream(window) && !settings.stop_at_eof && !settings.strip_trailing_dups;
    // Without a cut rule that looks, a stream's blocks go by splice, and
    // bytes read ahead would only be copied instead.
    if (!window.splice_blocks || settings.cut_at_line || settings.cut_at_page)
        window.stream_read_size = STREAM_READ_SIZE;
    window.measured_length = length;
    if (settings.strip_trailing_dups && length > 0)
        window.run_free_end = start_of_last_run(in_file, length);
    window.known_length = std::max<int64_t>(length, 0);
    // A split that goes on after an interrupted run's pieces starts past them.
    if (window.kind == InputKind::FILE_BY_POSITION)
        window.read_end = window.position = start;
    // The first block is always read: an input that cannot be read fails here.
    read_into_block(window);
    return window;
}

void start_piece(InputWindow &window, int64_t allowance)
{
    window.piece = start_progress(allowance);
}

// The free space a file system reports is an estimate: under fit-to-disk,
// a disk that fills first ends its piece there. Only a named file can give
// the bytes that did not fit again, and /D may hold back bytes of any block.
static bool disk_filled_early(InputWindow &window)
{
    if (!settings.fit_to_disk || is_stream(window) || settings.strip_trailing_dups ||
        !last_failure_was_full_disk())
        return false;
    window.disk_full = true;
    return true;
}

// A transfer that ends short of its stretch means the input shrank.
static void check_transfer(InputWindow &window, TransferResult result)
{
    if (result == TransferResult::WRITE_FAILED && disk_filled_early(window))
        return;
    if (result == TransferResult::WRITE_FAILED)
        report_fatal_error(ERROR_WRITING_OUTPUT, window.output_name);
    if (result == TransferResult::READ_FAILED)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    if (result != TransferResult::DONE)
        report_fatal_error(ERROR_READING_INPUT);
}

// Moves `length` bytes of the input from `offset` (a stream's from where it
// stands) to the output through the copy loop; the count moved, short only
// when a stream ended. Once the disk is full, the bytes count as moved.
static int64_t move_stretch(InputWindow &window, int64_t offset, int64_t length)
{
    if (window.disk_full) {
        add_progress(window.piece, length);
        return length;
    }
    TransferCursor cursor{window.in_file, offset, length, window.out_file};
    cursor.input_system = &window.input_system;
    // The recovery sums read a file's stretch again beside the copy, as its
    // hash does, so the kernel still moves it; a stream's bytes are seen.
    if (window.piece_feed != nullptr && !is_stream(window)) {
        sum_input_stretch(*window.piece_feed, cursor.in, cursor.offset, cursor.length);
        cursor.read_again = true;
    } else if (window.piece_feed != nullptr) {
        cursor.watcher = ByteWatcher{see_piece_bytes, window.piece_feed};
    }
    TransferResult result = copy_stretch(cursor, window.kind, window.piece_hash, window.piece);
    if (is_stream(window) && result == TransferResult::INPUT_ENDED)
        return length - cursor.length;
    check_transfer(window, result);
    // What the full disk did not take counts as moved, as above.
    add_progress(window.piece, cursor.length);
    return length;
}

// Writes the `count` stretches of `parts` in order, in one call.
static void put_bytes(InputWindow &window, const ByteStretch *parts, int count)
{
    // Once the disk is full the rest of the piece is given up; the bytes
    // count as written until end_piece_at sets the position back.
    if (window.disk_full)
        return;
    if (!write_all_parts(window.out_file, parts, count)) {
        if (disk_filled_early(window))
            return;
        report_fatal_error(ERROR_WRITING_OUTPUT, window.output_name);
    }
    for (int i = 0; i < count; ++i) {
        if (window.piece_hash != nullptr)
            hash_piece_bytes(window.piece_hash, parts[i].bytes, parts[i].length);
        if (window.piece_feed != nullptr)
            see_piece_bytes(window.piece_feed, parts[i].bytes, parts[i].length);
        add_progress(window.piece, static_cast<int64_t>(parts[i].length));
    }
}

// Writes `length` bytes, under /E only up to and including the first mark
// (`marked` then set); the count written.
static int64_t write_bytes(InputWindow &window, const unsigned char *bytes, int64_t length, bool &marked)
{
    if (settings.stop_at_eof) {
        const void *mark = std::memchr(bytes, EOF_MARK, static_cast<std::size_t>(length));
        marked = mark != nullptr;
        if (marked)
            length = static_cast<const unsigned char *>(mark) - bytes + 1;
    }
    ByteStretch part{bytes, static_cast<std::size_t>(length)};
    put_bytes(window, &part, 1);
    return length;
}

// A short stretch shares no block with the input: it goes out from memory,
// from the last block read when that holds it. Otherwise, when no byte of
// that block is still held, the block from the stretch on is read in its
// place, so the short pieces that follow come from it too.
static void write_short_stretch(InputWindow &window)
{
    int64_t offset = window.pending_offset;
    int64_t length = window.pending_length;
    window.pending_length = 0;
    ReadBytes &held = window.held;
    const unsigned char *bytes = nullptr;
    if (offset >= held.block_offset && offset + length <= held.block_offset + held.block_length) {
        bytes = block_bytes + (offset - held.block_offset);
    } else {
        bool refill = held.block_start == held.block_length;
        int64_t wanted = refill ? std::max(length, std::min(SPLIT_BUFFER_SIZE, window.known_length - offset)) : length;
        unsigned char *into = refill ? block_bytes : reread_bytes;
        int64_t got = read_input_again(window, offset, into, wanted, length);
        if (refill) {
            held.block_offset = offset;
            held.block_start = held.block_length = got;
        }
        bytes = into;
    }
    bool marked = false;
    write_bytes(window, bytes, length, marked);
}

void flush_pending(InputWindow &window)
{
    if (window.pending_length > 0 && window.pending_length < SMALL_CHUNK) {
        write_short_stretch(window);
        return;
    }
    int64_t length = window.pending_length;
    window.pending_length = 0;
    move_stretch(window, window.pending_offset, length);
    window.pending_offset += length;
}

// Stretches that follow each other go out in one transfer, so a piece whose
// size is a multiple of the file system's block can share all its blocks.
static void transfer_stretch(InputWindow &window, int64_t offset, int64_t length)
{
    if (window.pending_length > 0 && window.pending_offset + window.pending_length != offset)
        flush_pending(window);
    if (window.pending_length == 0)
        window.pending_offset = offset;
    window.pending_length += length;
}

// The kept bytes and the block's after them, up to `length` in all, in one
// write: a stream's line cut keeps what follows the last line end of each
// block and writes it with the next block's lines. 0 where the block's bytes
// do not go from memory right after the kept ones, or /E must look at them.
static int64_t write_kept_with_block(InputWindow &window, int64_t length)
{
    ReadBytes &held = window.held;
    int64_t from_kept = std::min(length, held.kept_length);
    int64_t from_block = std::min(length - from_kept, held.block_length - held.block_start);
    if (settings.stop_at_eof || held.run_length != 0 || held.block_rereadable || from_block <= 0)
        return 0;
    const ByteStretch parts[] = {{kept_bytes + held.kept_start, static_cast<std::size_t>(from_kept)},
                                 {block_bytes + held.block_start, static_cast<std::size_t>(from_block)}};
    put_bytes(window, parts, 2);
    held.kept_start += from_kept;
    held.kept_length -= from_kept;
    held.block_start += from_block;
    return from_kept + from_block;
}

// Writes up to `length` held bytes, from their first part; the count written.
static int64_t write_held(InputWindow &window, int64_t length, bool &marked)
{
    ReadBytes &held = window.held;
    if (int64_t written = held.kept_length > 0 ? write_kept_with_block(window, length) : 0; written > 0)
        return written;
    if (held.kept_length > 0) {
        int64_t written = write_bytes(window, kept_bytes + held.kept_start,
                                      std::min(length, held.kept_length), marked);
        held.kept_start += written;
        held.kept_length -= written;
        return written;
    }
    if (held.run_length > 0) {
        int64_t step = std::min({length, held.run_length, SPLIT_BUFFER_SIZE});
        std::memset(reread_bytes, held.run_value, static_cast<std::size_t>(step));
        int64_t written = write_bytes(window, reread_bytes, step, marked);
        held.run_length -= written;
        return written;
    }
    int64_t written = write_bytes(window, block_bytes + held.block_start,
                                  std::min(length, held.block_length - held.block_start), marked);
    held.block_start += written;
    return written;
}

// How many of the next `length` held bytes may move by position: those of
// a block that can be read again, once nothing is held before them.
static int64_t rereadable_held(const ReadBytes &held, int64_t length)
{
    if (!held.block_rereadable || held.kept_length != 0 || held.run_length != 0)
        return 0;
    return std::min(length, held.block_length - held.block_start);
}

// Bytes not held go by transfer or are read again, held bytes from where
// they are kept.
bool write_input(InputWindow &window, int64_t end)
{
    bool marked = false;
    while (window.position < end && !marked && !window.disk_full) {
        int64_t unheld = std::min(end, held_offset(window)) - window.position;
        int64_t movable = unheld > 0 ? unheld : rereadable_held(window.held, end - window.position);
        if (movable > 0 && !settings.stop_at_eof) {
            transfer_stretch(window, window.position, movable);
            if (unheld <= 0)
                window.held.block_start += movable;
            window.position += movable;
            continue;
        }
        // Keeps the bytes in order.
        flush_pending(window);
        if (unheld > 0) {
            int64_t length = std::min(unheld, SPLIT_BUFFER_SIZE);
            copy_input(window, window.position, length, reread_bytes);
            window.position += write_bytes(window, reread_bytes, length, marked);
        } else {
            window.position += write_held(window, end - window.position, marked);
        }
    }
    window.mark_met = window.mark_met || marked;
    return marked;
}

void move_whole_stream_blocks(InputWindow &window, int64_t end)
{
    int64_t length = (end - window.read_end) / SPLIT_BUFFER_SIZE * SPLIT_BUFFER_SIZE;
    if (!window.splice_blocks || window.end_reached || held_total(window.held) != 0 || length <= 0)
        return;
    int64_t moved = move_stretch(window, 0, length);
    window.read_end += moved;
    window.position += moved;
    window.end_reached = moved < length;
}

// The recovery feed sees the piece again as it is kept: what it saw is
// taken out, then the kept bytes go in. The bytes it saw were written, so
// they lie before `taken`, where the input is still at hand.
static void feed_kept_piece(InputWindow &window, int64_t piece_start, int64_t kept)
{
    RecoveryFeed &feed = *window.piece_feed;
    for (int64_t done = 0; done < static_cast<int64_t>(feed.fed); done += SPLIT_BUFFER_SIZE) {
        int64_t step = std::min(SPLIT_BUFFER_SIZE, static_cast<int64_t>(feed.fed) - done);
        copy_input(window, piece_start + done, step, reread_bytes);
        unsee_piece_bytes(feed, static_cast<uint64_t>(done), reread_bytes, static_cast<std::size_t>(step));
    }
    if (!start_fed_piece(feed))
        report_fatal_error(ERROR_WRITING_OUTPUT);
    for (int64_t done = 0; done < kept; done += SPLIT_BUFFER_SIZE) {
        int64_t step = std::min(SPLIT_BUFFER_SIZE, kept - done);
        copy_input(window, piece_start + done, step, reread_bytes);
        see_piece_bytes(&feed, reread_bytes, static_cast<std::size_t>(step));
    }
}

void end_piece_at(InputWindow &window, int64_t piece_start, int64_t taken, int64_t kept)
{
    window.disk_full = false;
    if (kept < taken && !truncate_file(window.out_file, kept))
        report_fatal_error(ERROR_WRITING_OUTPUT, window.output_name);
    window.pending_length = 0;
    window.position = piece_start + kept;
    window.piece.written = kept;
    if (window.piece_feed != nullptr)
        feed_kept_piece(window, piece_start, kept);
    if (window.piece_hash == nullptr)
        return;
    // The digest is of the bytes the piece holds now.
    drop_piece_hash(window.piece_hash);
    if ((window.piece_hash = start_piece_hash()) == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    for (int64_t done = 0; done < kept; done += SPLIT_BUFFER_SIZE) {
        int64_t step = std::min(SPLIT_BUFFER_SIZE, kept - done);
        copy_input(window, piece_start + done, step, reread_bytes);
        hash_piece_bytes(window.piece_hash, reread_bytes, static_cast<std::size_t>(step));
    }
}
