// The copy loop the split and the join share: a stretch of the input moved
// to the end of the output, in the kernel where the system can and through
// one buffer where it cannot, the piece's hash made beside the copy, and the
// progress line drawn between steps.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "platform/hash_beside.h"
#include "platform/transfer.h"

// Where the kernel cannot move the bytes, or something must see them, they
// pass through a buffer of this size: the unit the split reads in too, so a
// copy through the buffer makes the calls it always made.
constexpr int64_t COPY_BUFFER_SIZE = 31744;

// How an input is read.
enum class InputKind {
    FILE_BY_POSITION, // read by position, again where needed; stretches move in the kernel
    STREAM,           // read where it stands and only once
};

// Moves the cursor's stretch (a stream's from where it stands) to the end of
// the output, in steps where the progress line shows, and counts what moved
// in `piece`. With `hash`: a file's stretch is handed over to be read again
// beside the copy, which still moves it in the kernel; a stream's bytes are
// hashed as they pass the buffer. DONE once the whole stretch is out;
// otherwise what stopped it (INPUT_ENDED: the stream ended), with the cursor
// past the bytes that moved.
TransferResult copy_stretch(TransferCursor &cursor, InputKind kind, PieceHash *hash, PieceProgress &piece);
