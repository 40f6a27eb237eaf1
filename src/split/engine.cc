#include "split/engine.h"

#include <algorithm>

#include "core/errors.h"
#include "core/settings.h"
#include "platform/disk.h"

constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char FORM_FEED = 12;

// The boundary search looks at the window this much at a time, from its top
// down: a line end near the allowance's end is found without reading (or
// holding) the whole MiB. Static, so there is no allocation to fail.
constexpr int64_t SEARCH_STEP = 32768;
constexpr int64_t FIRST_SEARCH_STEP = 2048;
static unsigned char search_bytes[SEARCH_STEP];

static bool cuts_at_delimiters()
{
    return settings.cut_at_line || settings.cut_at_page;
}

// A piece sized from a number of files passes its shortfall on, so the
// number of files holds; one sized to its disk must fit there.
static bool passes_shortfall(const SplitPlan &plan)
{
    return plan.size_from_count && !settings.fit_to_disk;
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
static bool cut_window(int64_t room, bool passes, int64_t &lowest, int64_t &highest)
{
    if (!cuts_at_delimiters())
        return false;
    highest = passes ? room : room - 1;
    int64_t window = std::min(highest, CUT_WINDOW);
    lowest = highest - window + 1;
    return window > 0;
}

// Bytes of the piece that no cut can give to the next one.
static int64_t certain_length(int64_t room, bool passes)
{
    int64_t lowest = 0, highest = 0;
    return cut_window(room, passes, lowest, highest) ? lowest : room;
}

// The delimiter sought first (a page end with /P, else a line end), and the
// one that serves when the window holds none of those.
static unsigned char first_delimiter()
{
    return settings.cut_at_page ? FORM_FEED : LINE_FEED;
}

static unsigned char second_delimiter()
{
    return settings.cut_at_page ? LINE_FEED : CARRIAGE_RETURN;
}

// Just after the highest input position from `lowest` to `highest` that
// holds each delimiter, -1 for none; the second is sought only above the
// first, which outranks it. One pass, from the top, that ends at the first.
struct Delimiters {
    int64_t first_end = -1;
    int64_t second_end = -1;
};

static Delimiters last_delimiters(InputWindow &input, int64_t lowest, int64_t highest)
{
    Delimiters found;
    const unsigned char first = first_delimiter();
    const unsigned char second = second_delimiter();
    // Small steps first: a line end is usually near the top.
    int64_t step = FIRST_SEARCH_STEP;
    for (int64_t top = highest; top >= lowest; top -= step, step = std::min(2 * step, SEARCH_STEP)) {
        int64_t bottom = std::max(lowest, top - step + 1);
        copy_input(input, bottom, top - bottom + 1, search_bytes);
        for (int64_t i = top; i >= bottom; --i) {
            unsigned char byte = search_bytes[i - bottom];
            if (byte == first) {
                found.first_end = i + 1;
                return found;
            }
            if (byte == second && found.second_end < 0)
                found.second_end = i + 1;
        }
    }
    return found;
}

// Just after the last first delimiter from `lowest` to `highest` of the
// piece from `start`, else after the last second one; -1 when none is there.
static int64_t last_delimiter_end(InputWindow &input, int64_t start, int64_t lowest, int64_t highest)
{
    Delimiters found = last_delimiters(input, start + lowest, start + highest);
    int64_t end = found.first_end >= 0 ? found.first_end : found.second_end;
    return end < 0 ? -1 : end - start;
}

// A piece that had to be cut and found no delimiter within `reach` bytes
// of its limit ends inside a line (or page): the user is told, as split -C
// would never leave it silently.
static void note_cut_inside(const std::string &output_name, int64_t reach)
{
    bool pages = settings.cut_at_page && !settings.cut_at_line;
    report_note(output_name +
                (pages ? " ends inside a page: its last " : " ends inside a line: its last ") +
                std::to_string(reach) + (pages ? " bytes hold no page end." : " bytes hold no line end."));
}

// Where a piece ends when more input follows its allowance, and how far
// back the search for a delimiter reached in vain (0 when it found one, or
// none was made).
struct Cut {
    int64_t length;
    int64_t reach_in_vain;
};

// The cut at `found_end`, or at the allowance `room` when the search of
// `reach` positions found no delimiter.
static Cut cut_at(int64_t found_end, int64_t room, int64_t reach)
{
    return found_end >= 0 ? Cut{found_end, 0} : Cut{room, reach};
}

// The piece that starts at `start` ends just after the last page or line
// end in the window before the allowance's end, or at the allowance.
static Cut find_cut(InputWindow &input, int64_t start, int64_t room, bool passes)
{
    int64_t lowest = 0, highest = 0;
    if (!cut_window(room, passes, lowest, highest))
        return {room, 0};
    return cut_at(last_delimiter_end(input, start, lowest, highest), room, highest - lowest + 1);
}

// Said once the piece is written where the cut put its end: one that ends
// at the mark, or where its disk filled, does not end there.
static void note_cut(const InputWindow &input, int64_t reach_in_vain)
{
    if (reach_in_vain > 0)
        note_cut_inside(input.output_name, reach_in_vain);
}

// A stream's window is looked at as it is read, so that the bytes up to a
// delimiter go out at once instead of being held for the cut: what the
// look has found so far, as input positions just after the delimiter.
struct WindowScan {
    int64_t scanned_to;      // the look has reached this position
    int64_t first_end = -1;  // after the last first delimiter
    int64_t second_end = -1; // after the last second one, while no first was seen
};

// Looks at the window's bytes from where the scan stands up to `end`, from
// the top down: only the last delimiter of the new bytes matters.
static void scan_window(InputWindow &input, WindowScan &scan, int64_t end)
{
    if (scan.scanned_to >= end)
        return;
    Delimiters found = last_delimiters(input, scan.scanned_to, end - 1);
    if (found.first_end >= 0)
        scan.first_end = found.first_end;
    else if (scan.first_end < 0 && found.second_end >= 0)
        scan.second_end = found.second_end;
    scan.scanned_to = end;
}

// The cut falls at this input position or after it, whatever the window
// holds beyond what was looked at: a first delimiter outranks every second
// one, and a later one of the same kind outranks it. -1 when none was seen.
static int64_t settled_end(const WindowScan &scan)
{
    return scan.first_end >= 0 ? scan.first_end : scan.second_end;
}

SplitState start_split(FileHandle in_file, int64_t start, const SplitPlan &plan)
{
    SplitState split;
    split.passes_shortfall = passes_shortfall(plan);
    split.input = open_window(in_file, start, plan.length);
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
    int64_t certain_end = add_capped(start, certain_length(room, split.passes_shortfall));
    int64_t lowest = 0, highest = 0;
    // A stream's window is held in memory until the cut: what is settled
    // goes out as it is read, so long lines are not held a MiB at a time.
    bool scans = input.kind == InputKind::STREAM && cut_window(room, split.passes_shortfall, lowest, highest);
    WindowScan scan{start + lowest};
    while (known_input_end(input) <= allowance_end && !input.end_reached) {
        if (scans) {
            scan_window(input, scan, std::min(known_input_end(input), start + highest + 1));
            certain_end = std::max(certain_end, settled_end(scan));
        }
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
    Cut cut{room, 0};
    if (scans) {
        scan_window(input, scan, start + highest + 1);
        int64_t settled = settled_end(scan);
        cut = cut_at(settled < 0 ? -1 : settled - start, room, highest - lowest + 1);
    } else {
        cut = find_cut(input, start, room, split.passes_shortfall);
    }
    if (write_input(input, start + cut.length) && !input.disk_full)
        return false;
    split.reach_in_vain = cut.reach_in_vain;
    split.carry = split.passes_shortfall ? room - cut.length : 0;
    return true;
}

// The disk took fewer bytes than its free space said: the piece ends with
// the last byte it took, or with line or page cutting just after the last
// delimiter in reach before it, and the next piece starts there. True when
// input is left for it.
static bool end_piece_at_full_disk(SplitState &split)
{
    int64_t taken = file_length(split.input.out_file);
    if (taken < 0)
        report_fatal_error(ERROR_WRITING_OUTPUT, split.input.output_name);
    Cut kept = find_cut(split.input, split.piece_start, taken, split.passes_shortfall);
    end_piece_at(split.input, split.piece_start, taken, kept.length);
    note_cut(split.input, kept.reach_in_vain);
    split.carry = 0;
    return input_left(split.input);
}

bool copy_piece(SplitState &split, int64_t allowance, FileHandle out_file, const std::string &output_name)
{
    split.input.out_file = out_file;
    split.input.output_name = output_name;
    // Every output gets its digest, also one that stays empty.
    PieceHash *&hash = split.input.piece_hash;
    if (settings.checksum_list && (hash = start_piece_hash()) == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    if (split.input.piece_feed != nullptr && !start_fed_piece(*split.input.piece_feed))
        report_fatal_error(ERROR_WRITING_OUTPUT);
    // The first piece is copied even from an empty input; a later one only
    // when bytes are left for it.
    bool more = false;
    split.reach_in_vain = 0;
    if (!split.begun || input_left(split.input))
        more = copy_piece_bytes(split, allowance);
    flush_pending(split.input);
    if (split.input.disk_full)
        more = end_piece_at_full_disk(split);
    else if (more)
        note_cut(split.input, split.reach_in_vain);
    split.piece_length = split.input.piece_written;
    split.piece_hash = hash;
    if (hash != nullptr)
        close_piece_hash(hash);
    hash = nullptr;
    return more;
}

// True when input follows the position the output stopped at; a stream is
// read on by a block when nothing read is left to tell.
static bool input_follows(InputWindow &input)
{
    if (input.read_end == input.position && !input.end_reached)
        read_next_block(input);
    return input.read_end > input.position;
}

// /E stopped at a mark with input after it: the output's length and what
// it leaves out are said, since a binary file may hold a Ctrl-Z anywhere.
static void note_bytes_after_mark(InputWindow &input)
{
    std::string at = "the output ends at the Ctrl-Z at byte " + std::to_string(input.piece_written);
    if (input.kind == InputKind::STREAM) {
        if (input_follows(input))
            report_note(at + ": the rest of the input is not in it.");
        return;
    }
    int64_t after = file_length(input.in_file) - input.position;
    if (after > 0)
        report_note(at + ": the " + std::to_string(after) + " bytes after it are not in it.");
}

static char hex_digit(int value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

// Two lower-case hex digits.
static std::string hex_byte(unsigned char value)
{
    return {hex_digit(value >> 4), hex_digit(value & 15)};
}

// /D left a trailing run out of the output: its length and value are said.
static void note_dropped_run(InputWindow &input)
{
    int64_t run_start = input_end(input);
    int64_t dropped = input.read_end - run_start;
    if (dropped < 2)
        return;
    unsigned char value = 0;
    copy_input(input, run_start, 1, &value);
    report_note("the last " + std::to_string(dropped) + " bytes (all of value 0x" + hex_byte(value) +
                ") are not in the output.");
}

void finish_split(SplitState &split)
{
    InputWindow &input = split.input;
    if (input.kind == InputKind::FILE_BY_POSITION) {
        int64_t length = file_length(input.in_file);
        if (length < 0)
            report_fatal_error(ERROR_READING_INPUT, shown_input_name());
        if (length < input.measured_length)
            report_fatal_error(ERROR_READING_INPUT);
    }
    if (input.mark_met)
        note_bytes_after_mark(input);
    else if (settings.strip_trailing_dups && input.end_reached)
        note_dropped_run(input);
}
