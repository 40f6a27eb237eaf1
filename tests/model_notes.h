// What a split says on standard error about the model's pieces, worded as
// the program words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "program_texts.h"
#include "reference_split.h"

// The notes for the model's pieces of the series `base`, in the order the
// run gives them: each cut inside a line as it is made, then what /E or /D
// left out. `pages` words the cuts for page cutting alone; `stream` the mark
// for standard input. Only the cuts before piece `named` + 1 come, and none
// of the rest, when the run ends there.
inline std::string model_notes_text(const ReferenceNotes &notes, const std::string &base, bool pages,
                                    bool stream, std::size_t named = SIZE_MAX)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const auto &[piece, reach] : notes.cut_inside)
        if (piece < named)
            text += cut_inside_note(piece_name(base, piece + 1), reach, pages);
    if (named != SIZE_MAX)
        return text;
    if (notes.after_mark > 0)
        text += mark_note(notes.mark_piece_length, stream ? -1 : notes.after_mark);
    if (notes.dropped > 0)
        text += dropped_note(notes.dropped, {hex[notes.dropped_value >> 4], hex[notes.dropped_value & 15]});
    return text;
}
