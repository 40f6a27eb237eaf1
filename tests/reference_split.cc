#include "reference_split.h"

#include <algorithm>

// Kept apart from the program's own constants on purpose: the model must
// not follow the program if the program is wrong.
static constexpr int64_t BLOCK = 31744;
static constexpr int64_t WINDOW = 5000;

namespace {

// The state of one modelled run: the block buffer, the bytes in hand (p, n)
// and the pieces made so far.
struct Model {
    const std::string &input;
    std::size_t read_position = 0;
    std::string buffer;
    int64_t p = 0;
    int64_t n = 0;
    bool end_reached = false;
    std::vector<int64_t> sizes;
    bool fit_to_disk;
    bool cut_at_line, cut_at_page, stop_at_eof, strip_trailing_dups;
    std::vector<std::string> pieces;

    int64_t max_size() const
    {
        std::size_t k = std::min(pieces.size() - 1, sizes.size() - 1);
        return sizes[k];
    }

    void read_block()
    {
        std::size_t take = std::min<std::size_t>(BLOCK, input.size() - read_position);
        buffer = input.substr(read_position, take);
        read_position += take;
        n = static_cast<int64_t>(take);
        p = 0;
        end_reached = n < BLOCK;
    }

    unsigned char at(int64_t i) const { return static_cast<unsigned char>(buffer[p + i]); }

    // Returns true when the chunk met the end-of-file mark.
    bool write_chunk(int64_t offset, int64_t length)
    {
        bool met = false;
        if (stop_at_eof) {
            for (int64_t i = 0; i < length; ++i) {
                if (buffer[offset + i] == 26) {
                    length = i + 1;
                    met = true;
                    break;
                }
            }
        }
        pieces.back() += buffer.substr(offset, length);
        return met;
    }

    void next_output() { pieces.emplace_back(); }

    int64_t boundary_cut(int64_t target, int64_t &carry)
    {
        int64_t highest = fit_to_disk ? target - 1 : target;
        int64_t window = std::min(highest, WINDOW);
        unsigned char first = cut_at_page ? 12 : 10;
        unsigned char second = cut_at_page ? 10 : 13;
        for (unsigned char delimiter : {first, second}) {
            for (int64_t i = highest, examined = 0; examined < window; --i, ++examined) {
                if (at(i) == delimiter) {
                    carry = target - (i + 1);
                    return i + 1;
                }
            }
        }
        carry = 0;
        return target;
    }

    void run()
    {
        int64_t carry = 0;
        int64_t room = max_size();
        read_block();
        do {
            if (n > room) {
                // An allowance below 0 counts as 0 at a cut.
                int64_t target = std::max<int64_t>(room, 0);
                int64_t cut = target;
                if (cut_at_line || cut_at_page)
                    cut = boundary_cut(target, carry);
                if (write_chunk(p, cut))
                    return;
                n -= cut;
                p += cut;
                next_output();
                room = max_size() + (fit_to_disk ? 0 : carry);
                carry = 0;
                if (n == 0)
                    read_block();
            } else {
                if (strip_trailing_dups && end_reached && n >= 2 && at(n - 1) == at(n - 2)) {
                    unsigned char value = at(n - 1);
                    while (n > 0 && at(n - 1) == value)
                        --n;
                }
                if (write_chunk(p, n))
                    return;
                room -= n;
                read_block();
                if (room == 0 && n != 0) {
                    next_output();
                    room = max_size();
                }
            }
        } while (n != 0);
    }
};

} // namespace

std::vector<std::string> reference_split(const std::string &input,
                                         const std::vector<int64_t> &sizes, bool cut_at_line,
                                         bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups)
{
    Model model{input, 0, {}, 0, 0, false, sizes, true, cut_at_line, cut_at_page, stop_at_eof,
                strip_trailing_dups, {std::string()}};
    model.run();
    return model.pieces;
}

std::vector<std::string> reference_split(const std::string &input, int64_t max_size,
                                         bool cut_at_line, bool cut_at_page, bool stop_at_eof,
                                         bool strip_trailing_dups)
{
    Model model{input, 0, {}, 0, 0, false, {max_size}, false, cut_at_line, cut_at_page,
                stop_at_eof, strip_trailing_dups, {std::string()}};
    model.run();
    return model.pieces;
}
