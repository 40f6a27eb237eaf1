/*
 * Cuts a stretch into steps, runs each on a copy of the cursor, and moves the caller's cursor and
 * the progress count by what went out. A step that stops early ends the loop with its result. The
 * static buffer is shared, so two copies must not run at once.
 */
#include "core/copy_loop.h"

#include <algorithm>

#include "platform/console.h"

static unsigned char copy_buffer[COPY_BUFFER_SIZE];

// One step: a file's stretch goes to the hash to be read again, so that the
// copy needs no look at its bytes.
static TransferResult copy_step(TransferCursor &cursor, InputKind kind, PieceHash *hash)
{
    if (kind == InputKind::STREAM) {
        cursor.beside = hash;
        return copy_stream(cursor, copy_buffer, sizeof copy_buffer);
    }
    if (hash != nullptr) {
        hash_input_stretch(hash, cursor.in, cursor.offset, cursor.length);
        cursor.read_again = true;
    }
    return copy_input_range(cursor, copy_buffer, sizeof copy_buffer);
}

TransferResult copy_stretch(TransferCursor &cursor, InputKind kind, PieceHash *hash, PieceProgress &piece)
{
    int64_t step = output_is_terminal() ? PROGRESS_STEP : cursor.length;
    while (cursor.length > 0) {
        TransferCursor part = cursor;
        part.length = std::min(step, cursor.length);
        TransferResult result = copy_step(part, kind, hash);
        // The step leaves in part.length what it did not move: 100 asked and 30 left means 70
        // moved. This is counted before the result is looked at, so a partial step still counts.
        int64_t moved = std::min(step, cursor.length) - part.length;
        cursor.offset += moved;
        cursor.length -= moved;
        add_progress(piece, moved);
        if (result != TransferResult::DONE)
            return result;
    }
    return TransferResult::DONE;
}
