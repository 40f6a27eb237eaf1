#include "split/engine.h"

#include <algorithm>
#include <cstdlib>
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
// A stretch shorter than a page shares no block with the input: it is
// cheaper read and written than moved by a call of its own.
constexpr int64_t SMALL_CHUNK = 4096;
// The most read bytes still undecided when the next block is read: those of
// one boundary window.
constexpr int64_t KEPT_CAPACITY = CUT_WINDOW + 1;

// Static buffers, so there is no allocation to fail: the last block read,
// the undecided bytes before it, one boundary window, and a buffer for
// transfers and rereads.
static unsigned char block_bytes[SPLIT_BUFFER_SIZE];
static unsigned char kept_bytes[KEPT_CAPACITY];
static unsigned char window_bytes[CUT_WINDOW];
static unsigned char transfer_buffer[SPLIT_BUFFER_SIZE];

// A stream has no length: it is read where it stands and only once.
static bool reads_stream(const SplitState &split)
{
    return split.measured_length == UNKNOWN_LENGTH;
}

static bool cuts_at_delimiters()
{
    return settings.cut_at_line || settings.cut_at_page;
}

static int64_t add_capped(int64_t a, int64_t b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

static int64_t held_total(const ReadBytes &held)
{
    return held.kept_length + held.run_length + (held.block_length - held.block_start);
}

// Where the held bytes begin; the unwritten bytes before are read again.
static int64_t held_offset(const SplitState &split)
{
    return split.read_end - held_total(split.held);
}

// The input's end once it has been reached: with /D, before its trailing run
// of two or more bytes.
static int64_t input_end(const SplitState &split)
{
    bool drops_run = settings.strip_trailing_dups && split.read_end - split.trailing_start >= 2;
    return drops_run ? split.trailing_start : split.read_end;
}

// The input is known up to here; with /D, before the end a trailing run
// counts only once another value follows it.
static int64_t known_input_end(const SplitState &split)
{
    if (split.end_reached)
        return input_end(split);
    if (!settings.strip_trailing_dups)
        return split.read_end;
    return std::max(split.trailing_start, std::min(split.run_free_end, split.read_end));
}

// Copies `length` input bytes from `offset` to `to`: bytes before the held
// ones read again by position, the held ones from where they are kept.
static void copy_input(SplitState &split, int64_t offset, int64_t length, unsigned char *to)
{
    int64_t start = held_offset(split);
    if (offset < start) {
        int64_t reread = std::min(length, start - offset);
        // A missing byte means the input shrank under us.
        if (read_at(settings.in_file, offset, to, static_cast<std::size_t>(reread)) != reread)
            report_fatal_error(ERROR_READING_INPUT);
        offset += reread;
        length -= reread;
        to += reread;
    }
    // Each part of the held bytes in turn; `at` counts from the part's start.
    const ReadBytes &held = split.held;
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
static void keep_held_bytes(SplitState &split)
{
    ReadBytes &held = split.held;
    int64_t start = held_offset(split);
    // Bytes of the run before `run_free_end` may have been written already.
    int64_t run_start = settings.strip_trailing_dups ? std::max(split.trailing_start, start) : split.read_end;
    int64_t length = run_start - start;
    if (length > KEPT_CAPACITY)
        std::abort(); // every byte before the window has been written
    unsigned char value = held.run_value;
    if (run_start < split.read_end)
        copy_input(split, run_start, 1, &value);
    unsigned char gathered[KEPT_CAPACITY];
    copy_input(split, start, length, gathered);
    std::memcpy(kept_bytes, gathered, static_cast<std::size_t>(length));
    held.kept_start = 0;
    held.kept_length = length;
    held.run_length = split.read_end - run_start;
    held.run_value = value;
    held.block_start = held.block_length = 0;
}

// Under /D: where the run of one value that ends the input read so far
// begins, after the block of `length` bytes just read at `offset`. A block
// that goes on with the run's value adds to its count.
static void follow_trailing_run(SplitState &split, int64_t offset, int64_t length)
{
    ReadBytes &held = split.held;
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
    split.trailing_start = offset + first;
}

// Reads the next block. A whole block within the known length is only
// counted, to be moved later by position, unless read bytes are held (the
// order of the bytes must stay simple) or /D must see it.
static void read_block(SplitState &split, bool read_now)
{
    int64_t countable_end = settings.strip_trailing_dups ? split.run_free_end : split.known_length;
    bool counted = !read_now && held_total(split.held) == 0 &&
                   split.read_end + SPLIT_BUFFER_SIZE <= countable_end;
    if (counted) {
        split.read_end += SPLIT_BUFFER_SIZE;
        // No run is followed through bytes that were not looked at.
        split.trailing_start = split.read_end;
        return;
    }
    keep_held_bytes(split);
    int64_t offset = split.read_end;
    int64_t got = reads_stream(split) ? read_stream(settings.in_file, block_bytes, sizeof block_bytes)
                                      : read_at(settings.in_file, offset, block_bytes, sizeof block_bytes);
    if (got < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    split.held.block_offset = offset;
    split.held.block_start = 0;
    split.held.block_length = got;
    // A file's bytes within its known length can be read again, so long
    // stretches of them may still move in the kernel.
    split.held.block_rereadable = !reads_stream(split) && offset + got <= split.known_length;
    split.read_end += got;
    split.end_reached = got < SPLIT_BUFFER_SIZE;
    if (!split.end_reached && !reads_stream(split))
        split.known_length = std::max(std::max(split.known_length, split.read_end),
                                      file_length(settings.in_file));
    if (settings.strip_trailing_dups)
        follow_trailing_run(split, offset, got);
}

// A transfer that ends short of its stretch means the input shrank.
// The free space a file system reports is an estimate: under fit-to-disk,
// a disk that fills first ends its piece there. Only a named file can give
// the bytes that did not fit again, and /D may hold back bytes of any block.
static bool disk_filled_early(SplitState &split)
{
    if (!settings.fit_to_disk || reads_stream(split) || settings.strip_trailing_dups ||
        !last_failure_was_full_disk())
        return false;
    split.disk_full = true;
    return true;
}

static void check_transfer(SplitState &split, TransferResult result)
{
    if (result == TransferResult::WRITE_FAILED && disk_filled_early(split))
        return;
    if (result == TransferResult::WRITE_FAILED)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    if (result == TransferResult::READ_FAILED)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    if (result != TransferResult::DONE)
        report_fatal_error(ERROR_READING_INPUT);
}

// Writes `length` bytes, under /E only up to and including the first mark
// (`marked` then set); the count written.
static int64_t write_bytes(SplitState &split, const unsigned char *bytes, int64_t length, bool &marked)
{
    if (settings.stop_at_eof) {
        const void *mark = std::memchr(bytes, EOF_MARK, static_cast<std::size_t>(length));
        marked = mark != nullptr;
        if (marked)
            length = static_cast<const unsigned char *>(mark) - bytes + 1;
    }
    // Once the disk is full the rest of the piece is given up; the bytes
    // count as written until end_piece_at_full_disk sets the position back.
    if (split.disk_full)
        return length;
    if (!write_all(settings.out_file, bytes, static_cast<std::size_t>(length))) {
        if (disk_filled_early(split))
            return length;
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    }
    if (split.piece_hash != nullptr)
        add_to_sha256(split.piece_hash, bytes, static_cast<std::size_t>(length));
    split.piece_written += length;
    note_progress(split.piece_written);
    return length;
}

// A short stretch shares no block with the input: it goes out from memory,
// from the last block read when that holds it. Otherwise, when no byte of
// that block is still held, the block from the stretch on is read in its
// place, so the short pieces that follow come from it too.
static void write_short_stretch(SplitState &split)
{
    int64_t offset = split.pending_offset;
    int64_t length = split.pending_length;
    split.pending_length = 0;
    ReadBytes &held = split.held;
    const unsigned char *bytes = nullptr;
    if (offset >= held.block_offset && offset + length <= held.block_offset + held.block_length) {
        bytes = block_bytes + (offset - held.block_offset);
    } else {
        bool refill = held.block_start == held.block_length;
        int64_t wanted = refill ? std::max(length, std::min(SPLIT_BUFFER_SIZE, split.known_length - offset)) : length;
        unsigned char *into = refill ? block_bytes : transfer_buffer;
        int64_t got = read_at(settings.in_file, offset, into, static_cast<std::size_t>(wanted));
        // A missing byte means the input shrank under us.
        if (got < length)
            report_fatal_error(ERROR_READING_INPUT);
        if (refill) {
            held.block_offset = offset;
            held.block_start = held.block_length = got;
        }
        bytes = into;
    }
    bool marked = false;
    write_bytes(split, bytes, length, marked);
}

// Moves the stretch still pending, in steps where its progress shows.
static void flush_pending(SplitState &split)
{
    if (split.pending_length > 0 && split.pending_length < SMALL_CHUNK) {
        write_short_stretch(split);
        return;
    }
    int64_t step = output_is_terminal() ? PROGRESS_STEP : split.pending_length;
    while (split.pending_length > 0) {
        TransferCursor cursor{settings.in_file, split.pending_offset,
                              std::min(step, split.pending_length), settings.out_file,
                              split.piece_hash};
        int64_t moving = cursor.length;
        if (!split.disk_full)
            check_transfer(split, copy_input_range(cursor, transfer_buffer, sizeof transfer_buffer));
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

// Writes up to `length` held bytes, from their first part; the count written.
static int64_t write_held(SplitState &split, int64_t length, bool &marked)
{
    ReadBytes &held = split.held;
    if (held.kept_length > 0) {
        int64_t written = write_bytes(split, kept_bytes + held.kept_start,
                                      std::min(length, held.kept_length), marked);
        held.kept_start += written;
        held.kept_length -= written;
        return written;
    }
    if (held.run_length > 0) {
        int64_t step = std::min({length, held.run_length, SPLIT_BUFFER_SIZE});
        std::memset(transfer_buffer, held.run_value, static_cast<std::size_t>(step));
        int64_t written = write_bytes(split, transfer_buffer, step, marked);
        held.run_length -= written;
        return written;
    }
    int64_t written = write_bytes(split, block_bytes + held.block_start,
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

// Writes the input up to `end` to the current output: bytes not held by
// transfer or read again, held bytes from where they are kept. True when
// the end-of-file mark ended the chunk.
static bool write_input(SplitState &split, int64_t end)
{
    // No open output (its name was taken in batch mode) is an error even for
    // an empty chunk, or a full disk would let the run go on past the name.
    if (settings.out_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    bool marked = false;
    while (split.position < end && !marked && !split.disk_full) {
        int64_t unheld = std::min(end, held_offset(split)) - split.position;
        int64_t movable = unheld > 0 ? unheld : rereadable_held(split.held, end - split.position);
        if (movable > 0 && !settings.stop_at_eof) {
            transfer_stretch(split, split.position, movable);
            if (unheld <= 0)
                split.held.block_start += movable;
            split.position += movable;
            continue;
        }
        // Keeps the bytes in order.
        flush_pending(split);
        if (unheld > 0) {
            int64_t length = std::min(unheld, SPLIT_BUFFER_SIZE);
            copy_input(split, split.position, length, transfer_buffer);
            split.position += write_bytes(split, transfer_buffer, length, marked);
        } else {
            split.position += write_held(split, end - split.position, marked);
        }
    }
    return marked;
}

// The positions the boundary search examines for an allowance of `room`,
// counted from the output's first byte, which is never one of them. A
// piece sized to its disk, or to a size the user chose, must not pass its
// allowance; one sized from a number of files may end one byte past it and
// passes its shortfall on, so the number of files holds. False when no
// position is examined.
static bool cut_window(int64_t room, int64_t &lowest, int64_t &highest)
{
    if (!cuts_at_delimiters())
        return false;
    bool carries = settings.size_from_count && !settings.fit_to_disk;
    highest = carries ? room : room - 1;
    int64_t window = std::min(highest, CUT_WINDOW);
    lowest = highest - window + 1;
    return window > 0;
}

// Bytes of the piece that no cut can give to the next one.
static int64_t certain_length(int64_t room)
{
    int64_t lowest = 0, highest = 0;
    return cut_window(room, lowest, highest) ? lowest : room;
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

// Where the piece that starts at `start` ends when more input follows its
// allowance: just after the last page or line end in the window before the
// allowance's end, or at the allowance.
static int64_t find_cut(SplitState &split, int64_t start, int64_t room)
{
    int64_t lowest = 0, highest = 0;
    if (!cut_window(room, lowest, highest))
        return room;
    copy_input(split, start + lowest, highest - lowest + 1, window_bytes);
    unsigned char first = settings.cut_at_page ? FORM_FEED : LINE_FEED;
    unsigned char second = settings.cut_at_page ? LINE_FEED : CARRIAGE_RETURN;
    int64_t found = find_last(window_bytes, lowest, highest, first);
    if (found < 0)
        found = find_last(window_bytes, lowest, highest, second);
    return found < 0 ? room : found + 1;
}

// The whole blocks of a stream that lie before any byte a rule looks at go
// from the pipe to the piece in the kernel, taken as the blocks would be
// read. Not with /E or /D, whose rules look at every byte.
static void move_whole_stream_blocks(SplitState &split, int64_t end)
{
    int64_t length = (end - split.read_end) / SPLIT_BUFFER_SIZE * SPLIT_BUFFER_SIZE;
    if (!split.splice_blocks || split.end_reached || held_total(split.held) != 0 || length <= 0)
        return;
    int64_t step = output_is_terminal() ? PROGRESS_STEP : length;
    while (length > 0) {
        TransferCursor cursor{settings.in_file, 0, std::min(step, length), settings.out_file,
                              split.piece_hash};
        int64_t asked = cursor.length;
        TransferResult result = copy_stream(cursor, transfer_buffer, sizeof transfer_buffer);
        int64_t moved = asked - cursor.length;
        split.read_end += moved;
        split.position += moved;
        length -= moved;
        split.piece_written += moved;
        note_progress(split.piece_written);
        if (result == TransferResult::INPUT_ENDED) {
            split.end_reached = true;
            return;
        }
        check_transfer(split, result);
    }
}

void announce_output()
{
    // A name taken in batch mode opened nothing: no line claims it is written.
    if (settings.out_file != NO_FILE)
        write_out("Writing " + settings.out_name + "\n");
}

// Where the run of one value that ends the first `length` bytes of a file
// begins: the file only grows or is an error, so no byte before it can be
// part of the trailing run the split drops.
static int64_t start_of_last_run(int64_t length)
{
    int64_t end = length;
    unsigned char value = 0;
    while (end > 0) {
        int64_t step = std::min(end, SPLIT_BUFFER_SIZE);
        if (read_at(settings.in_file, end - step, transfer_buffer, static_cast<std::size_t>(step)) != step)
            return 0;
        if (end == length)
            value = transfer_buffer[step - 1];
        for (int64_t i = step; i > 0; --i)
            if (transfer_buffer[i - 1] != value)
                return end - step + i;
        end -= step;
    }
    return 0;
}

SplitState start_split(int64_t length)
{
    SplitState split;
    split.measured_length = length;
    if (settings.strip_trailing_dups && length > 0)
        split.run_free_end = start_of_last_run(length);
    split.splice_blocks = reads_stream(split) && !settings.stop_at_eof && !settings.strip_trailing_dups;
    split.known_length = std::max<int64_t>(length, 0);
    read_block(split, true);
    return split;
}

// True when input is left from `position` on, reading on as far as needed.
static bool input_left(SplitState &split)
{
    while (known_input_end(split) <= split.position && !split.end_reached)
        read_block(split, false);
    return known_input_end(split) > split.position;
}

static bool copy_piece_bytes(SplitState &split)
{
    // The first piece is copied even from an empty input; a later one only
    // when bytes are left for it.
    if (split.begun && !input_left(split))
        return false;
    split.begun = true;
    // Under fit-to-disk, max_size now holds the free space of this output's disk.
    int64_t room = std::max<int64_t>(0, settings.max_size + split.carry);
    split.carry = 0;
    split.piece_written = 0;
    start_progress(room);
    int64_t start = split.position;
    split.piece_start = start;
    int64_t allowance_end = add_capped(start, room);
    int64_t certain_end = add_capped(start, certain_length(room));
    for (;;) {
        if (known_input_end(split) > allowance_end) {
            int64_t cut = find_cut(split, start, room);
            if (write_input(split, start + cut) && !split.disk_full)
                return false;
            split.carry = settings.size_from_count && !settings.fit_to_disk ? room - cut : 0;
            return true;
        }
        if (split.end_reached) {
            write_input(split, input_end(split));
            return false;
        }
        if (write_input(split, std::min(known_input_end(split), certain_end)) && !split.disk_full)
            return false;
        if (split.disk_full)
            return true;
        move_whole_stream_blocks(split, certain_end);
        if (!split.end_reached)
            read_block(split, false);
    }
}

// The disk took fewer bytes than its free space said: the piece ends with
// the last byte it took, or with line or page cutting just after the last
// delimiter in reach before it, and the next piece starts there. True when
// input is left for it.
static bool end_piece_at_full_disk(SplitState &split)
{
    split.disk_full = false;
    int64_t taken = file_length(settings.out_file);
    if (taken < 0)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    int64_t kept = find_cut(split, split.piece_start, taken);
    if (kept < taken && !truncate_file(settings.out_file, kept))
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    split.pending_length = 0;
    split.position = split.piece_start + kept;
    split.piece_written = kept;
    split.carry = 0;
    if (split.piece_hash != nullptr) {
        // The digest is of the bytes the piece holds now.
        finish_sha256(split.piece_hash);
        if ((split.piece_hash = start_sha256()) == nullptr)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        for (int64_t done = 0; done < kept; done += SPLIT_BUFFER_SIZE) {
            int64_t step = std::min(SPLIT_BUFFER_SIZE, kept - done);
            copy_input(split, split.piece_start + done, step, transfer_buffer);
            add_to_sha256(split.piece_hash, transfer_buffer, static_cast<std::size_t>(step));
        }
    }
    return input_left(split);
}

bool copy_piece(SplitState &split)
{
    // Every output gets its digest, also one that stays empty.
    if (settings.write_checksums && (split.piece_hash = start_sha256()) == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    bool more = copy_piece_bytes(split);
    flush_pending(split);
    if (split.disk_full)
        more = end_piece_at_full_disk(split);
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
