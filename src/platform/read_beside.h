// Stretches of a file read again on a thread of their own while the copy
// moves them in the kernel, and shown there, in the order they were handed
// over, to what sums them up (the recovery slices). The copy waits for the
// reader only where it needs what was summed. Where no thread can run, a
// stretch is read and shown at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_handle.h"

// What the bytes of a stretch are shown to: `see(context, mark, at, bytes,
// length)`, with the mark the stretch was handed over with and the bytes'
// place counted on from its `at`.
struct StretchSink {
    void (*see)(void *context, uint64_t mark, uint64_t at, const unsigned char *bytes, std::size_t length) = nullptr;
    void *context = nullptr;
};

struct StretchReader;

// A reader that shows every stretch to `sink`; nullptr when there is no
// memory for it. It lasts as long as the program.
StretchReader *start_stretch_reader(StretchSink sink);

// The next stretch: `length` bytes of `in` from `offset`, a file that stays
// open until the reader is settled. It may be read before the copy moved it.
void read_stretch_beside(StretchReader *reader, FileHandle in, int64_t offset, int64_t length, uint64_t mark,
                         uint64_t at);

// Waits until every stretch handed over was shown. False when a read failed
// or found the input shorter: nothing after it was shown, and the reader
// shows nothing more until it is settled again.
bool settle_stretch_reader(StretchReader *reader);
