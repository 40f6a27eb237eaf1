#include "platform/disk.h"

#include "platform/disk_failure.h"

#include <algorithm>
#include <thread>

thread_local FailureCode last_failure = 0;

void note_failure(int error)
{
    last_failure = static_cast<FailureCode>(error);
}

int64_t noted_failure()
{
    return last_failure;
}

// A piece's hash runs on one thread, so more threads help only while the
// hash is slower than the copy, and each costs memory.
int hashing_threads()
{
    constexpr int MOST_THREADS = 4;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, MOST_THREADS);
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

// Reads until `least` bytes came or the file ended, each read taking up to
// `most` in all: at `offset`, or for a stream (offset -1) from where it stands.
static int64_t read_fully(FileHandle file, int64_t offset, unsigned char *buffer, std::size_t least,
                          std::size_t most)
{
    std::size_t done = 0;
    while (done < least) {
        int64_t at = offset < 0 ? -1 : offset + static_cast<int64_t>(done);
        int64_t got = read_once(file, at, buffer + done, most - done);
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
    return read_fully(file, offset, buffer, length, length);
}

int64_t read_stream(FileHandle file, unsigned char *buffer, std::size_t length)
{
    return read_fully(file, -1, buffer, length, length);
}

int64_t read_stream_ahead(FileHandle file, unsigned char *buffer, std::size_t least, std::size_t most)
{
    return read_fully(file, -1, buffer, least, most);
}
