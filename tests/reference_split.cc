#include "reference_split.h"

#include <algorithm>

// Kept apart from the program's own constant on purpose: the model must
// not follow the program if the program is wrong.
static constexpr int64_t WINDOW = 1048576;

namespace {

struct Rules {
    std::vector<int64_t> sizes;
    bool carries;
    bool cut_at_line, cut_at_page, stop_at_eof, strip_trailing_dups;
};

// The input as the split sees it: with /D, without its trailing run of two
// or more bytes of one value.
std::string seen_input(const std::string &input, bool strip_trailing_dups)
{
    std::size_t end = input.size();
    if (!strip_trailing_dups || end < 2 || input[end - 1] != input[end - 2])
        return input;
    while (end > 0 && input[end - 1] == input.back())
        --end;
    return input.substr(0, end);
}

// The end of the piece of allowance `room` from `start`, when more input
// follows the allowance: after the last delimiter of the window, searched
// for first among page ends (with /P) or line ends, then line ends (with
// /P) or carriage returns; else the allowance, and `reach` is then the
// number of positions searched in vain (0 without a search).
int64_t cut_length(const std::string &input, int64_t start, int64_t room, const Rules &rules,
                   int64_t &reach)
{
    reach = 0;
    if (!rules.cut_at_line && !rules.cut_at_page)
        return room;
    int64_t highest = rules.carries ? room : room - 1;
    int64_t examined = std::min(highest, WINDOW);
    unsigned char first = rules.cut_at_page ? 12 : 10;
    unsigned char second = rules.cut_at_page ? 10 : 13;
    for (unsigned char delimiter : {first, second})
        for (int64_t i = highest; i > highest - examined; --i)
            if (static_cast<unsigned char>(input[start + i]) == delimiter)
                return i + 1;
    reach = std::max<int64_t>(examined, 0);
    return room;
}

std::vector<std::string> split(const std::string &whole, const Rules &rules, ReferenceNotes &notes)
{
    notes = ReferenceNotes{};
    std::string input = seen_input(whole, rules.strip_trailing_dups);
    int64_t length = static_cast<int64_t>(input.size());
    std::vector<std::string> pieces;
    int64_t start = 0;
    int64_t carry = 0;
    for (;;) {
        std::size_t k = std::min(pieces.size(), rules.sizes.size() - 1);
        int64_t room = std::max<int64_t>(0, rules.sizes[k] + carry);
        bool last = length - start <= room;
        int64_t reach = 0;
        int64_t cut = last ? length - start : cut_length(input, start, room, rules, reach);
        std::string piece = input.substr(start, cut);
        std::size_t mark = rules.stop_at_eof ? piece.find('\x1a') : std::string::npos;
        if (mark != std::string::npos) {
            pieces.push_back(piece.substr(0, mark + 1));
            int64_t after = static_cast<int64_t>(whole.size()) - start - static_cast<int64_t>(mark) - 1;
            if (after > 0) {
                notes.mark_piece_length = static_cast<int64_t>(mark) + 1;
                notes.after_mark = after;
            }
            return pieces;
        }
        // The cut is made, and said, before the mark is met in a later piece.
        if (reach > 0)
            notes.cut_inside.emplace_back(pieces.size(), reach);
        pieces.push_back(piece);
        if (last) {
            notes.dropped = static_cast<int64_t>(whole.size() - input.size());
            notes.dropped_value = notes.dropped > 0 ? static_cast<unsigned char>(whole.back()) : 0;
            return pieces;
        }
        // A cut that takes the last bytes still opens the next output.
        carry = rules.carries ? room - cut : 0;
        start += cut;
    }
}

} // namespace

std::vector<std::string> reference_split(const std::string &input,
                                         const std::vector<int64_t> &sizes, bool cut_at_line,
                                         bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups, ReferenceNotes *notes)
{
    ReferenceNotes unused;
    return split(input, {sizes, false, cut_at_line, cut_at_page, stop_at_eof, strip_trailing_dups},
                 notes ? *notes : unused);
}

std::vector<std::string> reference_split(const std::string &input, int64_t max_size,
                                         bool cut_at_line, bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups, bool size_from_count,
                                         ReferenceNotes *notes)
{
    ReferenceNotes unused;
    return split(input, {{max_size}, size_from_count, cut_at_line, cut_at_page, stop_at_eof,
                         strip_trailing_dups},
                 notes ? *notes : unused);
}
