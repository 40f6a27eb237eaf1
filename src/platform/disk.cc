#include "platform/disk.h"

#include "platform/disk_failure.h"

FailureCode last_failure = 0;

void note_failure(int error)
{
    last_failure = static_cast<FailureCode>(error);
}

std::string last_failure_reason()
{
    if (last_failure == REFUSED_KIND)
        return REFUSED_KIND_REASON;
    if (last_failure == IS_A_TERMINAL)
        return TERMINAL_REASON;
    if (last_failure == NOT_A_BYTE_STREAM)
        return "not a byte stream";
    if (last_failure == INPUT_CLOSED)
        return "standard input is closed";
    if (last_failure == OUTPUT_CLOSED)
        return "standard output is closed";
    return system_reason(last_failure);
}

// Reads until `length` bytes came or the file ended: at `offset`, or for a
// stream (offset -1) from where it stands.
static int64_t read_fully(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        int64_t at = offset < 0 ? -1 : offset + static_cast<int64_t>(done);
        int64_t got = read_once(file, at, buffer + done, length - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t read_at(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t length)
{
    return read_fully(file, offset, buffer, length);
}

int64_t read_stream(FileHandle file, unsigned char *buffer, std::size_t length)
{
    return read_fully(file, -1, buffer, length);
}
