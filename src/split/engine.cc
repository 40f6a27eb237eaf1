#include "split/engine.h"

#include <algorithm>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/disk.h"

constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char FORM_FEED = 12;

// One boundary window, static so there is no allocation to fail.
static unsigned char window_bytes[CUT_WINDOW];

static bool cuts_at_delimiters()
{
    return settings.cut_at_line || settings.cut_at_page;
}

// A piece sized from a number of files passes its shortfall on, so the
// number of files holds; one sized to its disk must fit there.
static bool passes_shortfall()
{
    return settings.size_from_count && !settings.fit_to_disk;
}

static int64_t add_capped(int64_t a, int64_t b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

// The positions the boundary search examines for an allowance of `room`,
// counted from the output's first byte, which is never one of them. A
// piece sized to its disk, or to a size the user chose, must not pass its
// allowance; one that passes its shortfall on may end one byte past it.
// False when no position is examined.
static bool cut_window(int64_t room, int64_t &lowest, int64_t &highest)
{
    if (!cuts_at_delimiters())
        return false;
    highest = passes_shortfall() ? room : room - 1;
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
static int64_t find_cut(InputWindow &input, int64_t start, int64_t room)
{
    int64_t lowest = 0, highest = 0;
    if (!cut_window(room, lowest, highest))
        return room;
    copy_input(input, start + lowest, highest - lowest + 1, window_bytes);
    unsigned char first = settings.cut_at_page ? FORM_FEED : LINE_FEED;
    unsigned char second = settings.cut_at_page ? LINE_FEED : CARRIAGE_RETURN;
    int64_t found = find_last(window_bytes, lowest, highest, first);
    if (found < 0)
        found = find_last(window_bytes, lowest, highest, second);
    return found < 0 ? room : found + 1;
}

SplitState start_split(int64_t length)
{
    SplitState split;
    split.input = open_window(length);
    return split;
}

// True when input is left from `position` on, reading on as far as needed.
static bool input_left(InputWindow &input)
{
    while (known_input_end(input) <= input.position && !input.end_reached)
        read_next_block(input);
    return known_input_end(input) > input.position;
}

// The piece from the input's position: the bytes no cut can take go out
// while the input is read on, until it ends within the allowance (the last
// piece) or goes past it (a cut, and the shortfall passed on).
static bool copy_piece_bytes(SplitState &split, int64_t allowance)
{
    InputWindow &input = split.input;
    split.begun = true;
    int64_t room = std::max<int64_t>(0, allowance + split.carry);
    split.carry = 0;
    start_piece(input, room);
    int64_t start = input.position;
    split.piece_start = start;
    int64_t allowance_end = add_capped(start, room);
    int64_t certain_end = add_capped(start, certain_length(room));
    while (known_input_end(input) <= allowance_end && !input.end_reached) {
        bool marked = write_input(input, std::min(known_input_end(input), certain_end));
        if (input.disk_full)
            return true;
        if (marked)
            return false;
        move_whole_stream_blocks(input, certain_end);
        if (!input.end_reached)
            read_next_block(input);
    }
    if (known_input_end(input) <= allowance_end) {
        write_input(input, input_end(input));
        return false;
    }
    int64_t cut = find_cut(input, start, room);
    if (write_input(input, start + cut) && !input.disk_full)
        return false;
    split.carry = passes_shortfall() ? room - cut : 0;
    return true;
}

// The disk took fewer bytes than its free space said: the piece ends with
// the last byte it took, or with line or page cutting just after the last
// delimiter in reach before it, and the next piece starts there. True when
// input is left for it.
static bool end_piece_at_full_disk(SplitState &split)
{
    int64_t taken = file_length(run_state.out_file);
    if (taken < 0)
        report_fatal_error(ERROR_WRITING_OUTPUT, run_state.output_name);
    int64_t kept = find_cut(split.input, split.piece_start, taken);
    end_piece_at(split.input, split.piece_start, taken, kept);
    split.carry = 0;
    return input_left(split.input);
}

bool copy_piece(SplitState &split, int64_t allowance)
{
    // Every output gets its digest, also one that stays empty.
    PieceHash *&hash = split.input.piece_hash;
    if (settings.write_checksums && (hash = start_piece_hash()) == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    if (split.input.piece_feed != nullptr && !start_fed_piece(*split.input.piece_feed))
        report_fatal_error(ERROR_WRITING_OUTPUT);
    // The first piece is copied even from an empty input; a later one only
    // when bytes are left for it.
    bool more = false;
    if (!split.begun || input_left(split.input))
        more = copy_piece_bytes(split, allowance);
    flush_pending(split.input);
    if (split.input.disk_full)
        more = end_piece_at_full_disk(split);
    split.piece_hash = hash;
    if (hash != nullptr)
        close_piece_hash(hash);
    hash = nullptr;
    return more;
}

void finish_split(const SplitState &split)
{
    if (run_state.out_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    const InputWindow &input = split.input;
    if (input.kind != InputKind::FILE_BY_POSITION)
        return;
    int64_t length = file_length(run_state.in_file);
    if (length < 0)
        report_fatal_error(ERROR_READING_INPUT, shown_input_name());
    if (length < input.measured_length)
        report_fatal_error(ERROR_READING_INPUT);
}
