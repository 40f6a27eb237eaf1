/*
 * Builds one split from fuzz bytes, runs the program's own opening, splitting and closing on it,
 * and compares the result with an independent model. The decoder maps any byte string to a valid
 * case, so no input is rejected. The run fills the global settings and turns an ended process into
 * an exit status. The check then reads the text the run left on the two output streams, so it must
 * come before another run. It compares streams, names and piece contents with the model, and last
 * applies rules that don't depend on the model.
 */
#include "engine_case.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "files/input.h"
#include "dialogue/next_output.h"
#include "files/output_series.h"
#include "memory_console.h"
#include "model_notes.h"
#include "platform/disk.h"
#include "program_texts.h"
#include "reference_split.h"
#include "core/settings.h"
#include "run/flow.h"

// The rules' own numbers, apart from the program's on purpose.
constexpr int64_t LONGEST_INPUT = 200000;
// Names run from .001 to .999; without a disk pause the run ends there.
constexpr std::size_t NAMES_IN_A_SERIES = 999;

// What the run being checked was, for the report of a failed check.
static std::string case_description;

// The do-while makes the check one statement, so it can stand under an if without braces. It
// prints case_description, which check_engine_run fills before its first check, so that helpers
// need not be handed the details.
#define EXPECT(condition, what)                                                                 \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "splynt fuzz: %s\n%s", what, case_description.c_str());        \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

// Reads four bytes, lowest first: 01 02 00 00 gives 1 + 2 * 256 = 513. Each byte is widened before
// its shift, since as a plain int a top byte of 0x80 or more would be shifted into the sign bit.
static uint32_t read_u32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The SplitMix64 generator. The caller's state is its sole memory, so the same fuzz bytes give the
// same input again, which replaying a failure needs.
static uint64_t next_random(uint64_t &state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The 1 added in each range keeps the size from being zero. The widest range widens first:
// 0xFFFFFFFF gives 4294967296, where a 32-bit sum would wrap to 0.
static int64_t decode_size(unsigned range, uint32_t raw)
{
    switch (range) {
    case 0: return 1 + raw % 64;
    case 1: return 1 + raw % 12000;   // pieces of a few kilobytes
    case 2: return 1 + raw % 120000;  // around the block
    default: return 1 + static_cast<int64_t>(raw);
    }
}

// Pieces past the 1001st only repeat what the first thousand show, so the
// length stays near 1100 pieces at most; half the inputs stay short.
static std::size_t input_length(uint32_t raw, int64_t max_size)
{
    // The top bit of raw picks the limit, 200000 or 40000 bytes. With the higher one, sizes below
    // 181 lower it further: a size of 10 allows 11000 bytes. Comparing by division first means
    // that only small sizes are multiplied.
    int64_t longest = raw & 0x80000000u ? LONGEST_INPUT : LONGEST_INPUT / 5;
    if (max_size < longest / 1100)
        longest = max_size * 1100;
    // The added 1 makes both an empty input and one of exactly the longest length possible.
    return raw % static_cast<std::size_t>(longest + 1);
}

static std::string make_input(unsigned mode, uint32_t raw, std::size_t length, const std::string &rest)
{
    // A literal input has the length of the remaining bytes; the decoded length plays no part.
    if (mode == 0)
        return rest;
    std::string input(length, '\0');
    // The remaining bytes are mixed into the seed, so two cases that differ only there still draw
    // different random data.
    uint64_t state = raw;
    for (unsigned char c : rest)
        state = state * 131 + c;
    if (mode == 1) {
        // With nothing to repeat, the input stays a run of zero bytes, and the remainder by a zero
        // size is never taken.
        for (std::size_t i = 0; i < length && !rest.empty(); ++i)
            input[i] = rest[i % rest.size()];
    } else if (mode == 2) {
        // The length is given because the default alphabet ends in a zero byte, which a plain C
        // string would lose. It also keeps the alphabet from being empty for the remainder below.
        std::string alphabet = rest.empty() ? std::string("ab\n\r\f\x1a\0", 7) : rest;
        for (std::size_t i = 0; i < length; ++i)
            input[i] = alphabet[next_random(state) % alphabet.size()];
    } else {
        static const char delimiters[] = {'\n', '\r', '\f', '\x1a'};
        for (std::size_t i = 0; i < length; ++i) {
            // One draw serves three choices from separate bits: the low six decide on a delimiter,
            // about one byte in 64, bits 8 and 9 pick which, and bits 16 to 23 give an ordinary
            // byte. Picking the delimiter from the low bits would give the first one each time, as
            // they are zero there.
            uint64_t r = next_random(state);
            input[i] = r % 64 == 0 ? delimiters[(r >> 8) % 4] : static_cast<char>(r >> 16);
        }
    }
    return input;
}

EngineCase decode_engine_case(const uint8_t *data, std::size_t size)
{
    // Missing header bytes count as zero, so an empty fuzz input is a valid case too: no options,
    // a piece size of 1 and an empty input.
    uint8_t header[9] = {};
    for (std::size_t i = 0; i < sizeof header && i < size; ++i)
        header[i] = data[i];
    EngineCase c;
    c.cut_at_line = header[0] & 1;
    c.cut_at_page = header[0] & 2;
    c.stop_at_eof = header[0] & 4;
    c.strip_trailing_dups = header[0] & 8;
    c.max_size = decode_size(header[0] >> 6, read_u32(header + 1));
    std::string rest;
    if (size > sizeof header)
        rest.assign(reinterpret_cast<const char *>(data + sizeof header), size - sizeof header);
    uint32_t raw = read_u32(header + 5);
    c.input = make_input((header[0] >> 4) & 3, raw, input_length(raw, c.max_size), rest);
    return c;
}

int run_engine_case(const EngineCase &c, const std::string &in_name, const std::string &base)
{
    // Settings are global and outlive a run, so they are cleared before this case's values go in.
    clear_settings();
    settings_to_fill().in_name = in_name;
    settings_to_fill().out_name = base;
    settings_to_fill().batch = true;
    settings_to_fill().max_size = c.max_size;
    settings_to_fill().cut_at_line = c.cut_at_line;
    settings_to_fill().cut_at_page = c.cut_at_page;
    settings_to_fill().stop_at_eof = c.stop_at_eof;
    settings_to_fill().strip_trailing_dups = c.strip_trailing_dups;
    feed_keys("");
    int status = 0;
    // These stand outside the try block so that their handles can still be reached after a fatal
    // error has unwound it.
    OpenInput input;
    OutputSeries series;
    ChecksumList list;
    try {
        open_input(input);
        EXPECT(input.file != NO_FILE, "the input could not be opened");
        begin_series(series);
        open_next_output(input, series, list);
        // The plan as the flow makes it, without its look at the names: the
        // run must end by itself where they run out.
        split_into_series(input, series, list, plan_pieces(c.max_size, 0, measure_input(input)));
        close_output(series.current);
    } catch (const ProcessEnded &ended) {
        status = ended.status;
    }
    // A fatal error skips the normal close, so whatever is still open is closed here. The
    // in-memory target aborts if a handle stays open.
    if (input.file != NO_FILE)
        close_file(input.file);
    if (series.current.file != NO_FILE)
        close_file(series.current.file);
    return status;
}

// The names announced on standard output, in order.
static std::vector<std::string> announced_names()
{
    std::vector<std::string> names;
    const std::string &out = written_out();
    const std::string lead = "Writing ";
    for (std::size_t at = 0; at < out.size();) {
        std::size_t end = out.find('\n', at);
        // Each line must begin with the lead and end in a newline: "Writing p.001" gives p.001.
        // Any other text on standard output fails here, and empty output gives no names.
        EXPECT(end != std::string::npos && out.compare(at, lead.size(), lead) == 0,
               "standard output holds more than announcements");
        names.push_back(out.substr(at + lead.size(), end - at - lead.size()));
        at = end + 1;
    }
    return names;
}

// The rules that hold for every split, whatever the model says.
static void check_rules(const EngineCase &c, const std::vector<std::string> &pieces, bool whole_run)
{
    std::string joined;
    for (const std::string &piece : pieces) {
        EXPECT(static_cast<int64_t>(piece.size()) <= c.max_size, "a piece is longer than the size");
        joined += piece;
    }
    // A run stopped by the end of the names holds only the start of the input, so the rules on the
    // joined pieces don't apply to it.
    if (!whole_run)
        return;
    if (!c.stop_at_eof && !c.strip_trailing_dups)
        EXPECT(joined == c.input, "the pieces joined differ from the input");
    if (c.stop_at_eof && !c.strip_trailing_dups) {
        // The mark itself is kept: found at offset 3, it leaves four bytes. Without a mark, npos
        // as the length takes the whole input.
        std::size_t mark = c.input.find('\x1a');
        EXPECT(joined == c.input.substr(0, mark == std::string::npos ? mark : mark + 1),
               "the pieces joined differ from the input up to its first mark");
    }
    if (c.strip_trailing_dups && !c.stop_at_eof) {
        EXPECT(c.input.compare(0, joined.size(), joined) == 0, "the pieces are no prefix of the input");
        std::string dropped = c.input.substr(joined.size());
        // Every dropped byte must equal the first one dropped. An empty tail passes, since there
        // is nothing to find in it.
        EXPECT(dropped.find_first_not_of(dropped.empty() ? '\0' : dropped[0]) == std::string::npos,
               "what was dropped is not a run of one byte");
    }
}

void check_engine_run(const EngineCase &c, const std::string &base, int status,
                      std::string (*read_piece)(const std::string &name),
                      bool (*exists)(const std::string &name))
{
    ReferenceNotes notes;
    std::vector<std::string> model = reference_split(c.input, c.max_size, c.cut_at_line,
                                                     c.cut_at_page, c.stop_at_eof,
                                                     c.strip_trailing_dups, false, &notes);
    // Exactly 999 pieces still fit; the 1000th is the first without a name.
    bool wraps = model.size() > NAMES_IN_A_SERIES;
    // Past number 999 the run ends before it makes a 000.
    bool ends_well = !wraps;
    std::size_t announced = wraps ? NAMES_IN_A_SERIES : model.size();
    // Set before the first check below. Taking the last piece's size relies on the model giving at
    // least one piece.
    case_description = "max_size " + std::to_string(c.max_size) + (c.cut_at_line ? " /L" : "") +
                       (c.cut_at_page ? " /P" : "") + (c.stop_at_eof ? " /E" : "") +
                       (c.strip_trailing_dups ? " /D" : "") + ", input of " +
                       std::to_string(c.input.size()) + " bytes, the model makes " +
                       std::to_string(model.size()) + " pieces (the last of " +
                       std::to_string(model.back().size()) + " bytes); status " +
                       std::to_string(status) + ", standard error:\n" + written_err() + "\n";
    // The notes of the pieces made, and what /E or /D left out once the run is through.
    bool pages = c.cut_at_page && !c.cut_at_line;
    std::string expected_err =
        wraps ? model_notes_text(notes, base, pages, false, NAMES_IN_A_SERIES) +
                    past_999_after(piece_name(base, NAMES_IN_A_SERIES), 1000)
              : model_notes_text(notes, base, pages, false);

    EXPECT(status == (ends_well ? 0 : 1), "the exit status differs from the model's");
    EXPECT(written_err() == expected_err, "standard error differs from the model's");
    std::vector<std::string> names = announced_names();
    EXPECT(names.size() == announced, "the number of pieces differs from the model's");
    std::set<std::string> distinct;
    for (std::size_t k = 0; k < names.size() && k < NAMES_IN_A_SERIES; ++k) {
        EXPECT(names[k] == piece_name(base, k + 1), "a piece is misnamed");
        // The names already match piece_name, so this catches piece_name itself giving two numbers
        // the same name.
        EXPECT(distinct.insert(names[k]).second, "a piece name is repeated");
    }
    std::vector<std::string> pieces;
    for (std::size_t k = 0; k < announced && k < NAMES_IN_A_SERIES; ++k) {
        // A failed run removes its last output when that is still empty.
        if (!ends_well && k + 1 == NAMES_IN_A_SERIES && model[k].empty()) {
            EXPECT(!exists(names[k]), "a failed run left its empty last piece");
            // The removed piece is entered as empty, which keeps one entry for each announced
            // name.
            pieces.push_back("");
            continue;
        }
        EXPECT(exists(names[k]), "an announced piece is missing");
        pieces.push_back(read_piece(names[k]));
        EXPECT(pieces.back() == model[k], "a piece differs from the model's");
    }
    // Looks at the one name after the last piece: with three pieces, the fourth name must not
    // exist.
    if (model.size() + 1 < NAMES_IN_A_SERIES)
        EXPECT(!exists(piece_name(base, model.size() + 1)), "a piece was made past the end");
    check_rules(c, pieces, !wraps);
}
