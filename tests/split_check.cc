/*
 * Holds a finished split against the pieces a reference model gives for the same input. The
 * letters travel as a string such as "/L/E" and are turned into the model's four flags, for its
 * pieces and for its notes alike. The files found are gathered by name into a list in order, and
 * that list, the run's exit status and its two output streams are then compared with the expected
 * ones.
 */
#include "split_check.h"

#include <gtest/gtest.h>

#include "model_notes.h"
#include "program_texts.h"
#include "reference_split.h"

std::vector<std::string> letter_sets()
{
    const char letters[] = {'L', 'P', 'E', 'D'};
    std::vector<std::string> sets;
    // Each of the four bits stands for one letter, so 16 masks give 16 different sets. Mask 0
    // gives the empty string, and mask 5 (bits 0 and 2) gives "/L/E".
    for (int mask = 0; mask < 16; ++mask) {
        std::string set;
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit))
                set += std::string("/") + letters[bit];
        sets.push_back(set);
    }
    return sets;
}

static bool has_letter(const std::string &letters, char letter)
{
    return letters.find(letter) != std::string::npos;
}

std::vector<std::string> model_of(const std::string &input, int64_t size,
                                  const std::string &letters, bool size_from_count)
{
    return reference_split(input, size, has_letter(letters, 'L'), has_letter(letters, 'P'),
                           has_letter(letters, 'E'), has_letter(letters, 'D'), size_from_count);
}

std::string model_notes(const std::string &input, int64_t size, const std::string &letters,
                        bool size_from_count, bool stream)
{
    ReferenceNotes notes;
    // With both letters given, /L takes precedence here and the notes are worded for lines, not
    // pages.
    bool pages = has_letter(letters, 'P') && !has_letter(letters, 'L');
    reference_split(input, size, has_letter(letters, 'L'), has_letter(letters, 'P'), has_letter(letters, 'E'),
                    has_letter(letters, 'D'), size_from_count, &notes);
    return model_notes_text(notes, "part", pages, stream);
}

std::vector<std::string> pieces_named(const std::map<std::string, std::string> &files,
                                      const std::string &base)
{
    std::vector<std::string> pieces;
    // Counting starts at 1 and ends at the first missing number, so a piece beyond a gap is left
    // out.
    for (std::size_t k = 1; files.count(piece_name(base, k)); ++k)
        pieces.push_back(files.at(piece_name(base, k)));
    return pieces;
}

std::string joined(const std::vector<std::string> &pieces)
{
    std::string whole;
    for (const std::string &piece : pieces)
        whole += piece;
    return whole;
}

std::string compare_pieces(const std::vector<std::string> &got,
                           const std::vector<std::string> &expected)
{
    std::string text = "sizes got";
    // Appended in two steps: g++ 12 warns falsely on " " + std::to_string().
    for (const std::string &piece : got)
        text.append(" ").append(std::to_string(piece.size()));
    text += ", expected";
    for (const std::string &piece : expected)
        text.append(" ").append(std::to_string(piece.size()));
    for (std::size_t k = 0; k < got.size() && k < expected.size(); ++k) {
        if (got[k] == expected[k])
            continue;
        std::size_t at = 0;
        // Stops at the shorter piece's end too: "abcd" against "abxd" differs at byte 2, "ab"
        // against "abcd" also at byte 2.
        while (at < got[k].size() && at < expected[k].size() && got[k][at] == expected[k][at])
            ++at;
        text += "; piece " + std::to_string(k + 1) + " differs at byte " + std::to_string(at);
        break;
    }
    return text;
}

void expect_pieces(const RunResult &result, const std::vector<std::string> &got,
                   const std::vector<std::string> &expected, const std::string &label,
                   const std::string &notes)
{
    EXPECT_EQ(result.status, 0) << label;
    EXPECT_EQ(result.err, notes) << label;
    EXPECT_EQ(result.out, BANNER + writing_lines("part", expected.size())) << label;
    EXPECT_TRUE(got == expected) << label << ": " << compare_pieces(got, expected);
}
