#include "platform/read_beside.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/disk.h"

// What the reader reads at a time: small enough that the sums take the
// bytes from the cache the read put them in.
constexpr std::size_t READ_STEP = 32 << 10;

struct Stretch {
    FileHandle in = NO_FILE;
    int64_t offset = 0;
    int64_t length = 0;
    uint64_t mark = 0;
    uint64_t at = 0;
};

// Shared by the copy thread and the reader's thread under `lock`. Never
// freed: the thread may still be reading when the program exits after an
// error.
struct StretchReader {
    StretchSink sink;
    std::mutex lock;
    std::condition_variable work; // a stretch to read
    std::condition_variable idle; // every stretch handed over was read
    std::deque<Stretch> stretches;
    bool reading = false;  // the thread is on a stretch it took
    bool threaded = false; // else the copy thread reads each stretch itself
    bool failed = false;   // a read failed or came short since the last settle
    std::vector<unsigned char> buffer;
};

// Reads the stretch and shows it; false on a failed or short read.
static bool read_and_show(StretchReader &reader, const Stretch &stretch)
{
    for (int64_t done = 0; done < stretch.length;) {
        std::size_t step = static_cast<std::size_t>(
            std::min<int64_t>(stretch.length - done, static_cast<int64_t>(reader.buffer.size())));
        if (read_at(stretch.in, stretch.offset + done, reader.buffer.data(), step) != static_cast<int64_t>(step))
            return false;
        reader.sink.see(reader.sink.context, stretch.mark, stretch.at + static_cast<uint64_t>(done),
                        reader.buffer.data(), step);
        done += static_cast<int64_t>(step);
    }
    return true;
}

// `starter` is the processor the copy ran on when it started the thread.
static void reading_thread(StretchReader &reader, int starter)
{
    leave_processor(starter);
    std::unique_lock<std::mutex> lock(reader.lock);
    for (;;) {
        reader.work.wait(lock, [&] { return !reader.stretches.empty(); });
        Stretch stretch = reader.stretches.front();
        reader.stretches.pop_front();
        reader.reading = true;
        bool skip = reader.failed;
        lock.unlock();
        bool read = skip || read_and_show(reader, stretch);
        lock.lock();
        reader.failed = reader.failed || !read;
        reader.reading = false;
        if (reader.stretches.empty())
            reader.idle.notify_all();
    }
}

StretchReader *start_stretch_reader(StretchSink sink)
{
    StretchReader *reader = new (std::nothrow) StretchReader;
    if (reader == nullptr)
        return nullptr;
    reader->sink = sink;
    try {
        reader->buffer.resize(READ_STEP);
    } catch (const std::bad_alloc &) {
        delete reader;
        return nullptr;
    }
    // Where the platform hashes on the copy thread alone, the reader does too.
    if (hashing_threads() > 0) {
        try {
            std::thread(reading_thread, std::ref(*reader), current_processor()).detach();
            reader->threaded = true;
        } catch (const std::system_error &) {
            reader->threaded = false;
        }
    }
    return reader;
}

void read_stretch_beside(StretchReader *reader, FileHandle in, int64_t offset, int64_t length, uint64_t mark,
                         uint64_t at)
{
    if (length <= 0)
        return;
    Stretch stretch{in, offset, length, mark, at};
    if (!reader->threaded) {
        reader->failed = reader->failed || !read_and_show(*reader, stretch);
        return;
    }
    std::lock_guard<std::mutex> guard(reader->lock);
    // A stretch that goes on from the last one waiting joins it.
    if (!reader->stretches.empty()) {
        Stretch &last = reader->stretches.back();
        if (last.in == in && last.mark == mark && last.offset + last.length == offset &&
            last.at + static_cast<uint64_t>(last.length) == at) {
            last.length += length;
            return;
        }
    }
    reader->stretches.push_back(stretch);
    reader->work.notify_one();
}

bool settle_stretch_reader(StretchReader *reader)
{
    std::unique_lock<std::mutex> lock(reader->lock);
    reader->idle.wait(lock, [&] { return reader->stretches.empty() && !reader->reading; });
    bool read = !reader->failed;
    reader->failed = false;
    return read;
}
