#include "platform/md5_beside.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "platform/disk.h"

// Less than this is hashed at once: a thread costs more. No more than a few
// threads run at a time, each hash taking a core; past them, the caller
// hashes too.
constexpr uint64_t HASHED_HERE = 1 << 20;
constexpr int MOST_THREADS = 8;
static std::atomic<int> running{0};

struct Md5Beside {
    Md5 *hash = nullptr;
    const unsigned char *bytes = nullptr;
    std::size_t length = 0;
    uint64_t zeros = 0;
    std::thread thread;
};

static void hash_all(Md5Beside &beside)
{
    static const unsigned char zero_block[64 << 10] = {};
    if (beside.length > 0)
        add_to_md5(beside.hash, beside.bytes, beside.length);
    for (uint64_t left = beside.zeros; left > 0;) {
        std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof zero_block));
        add_to_md5(beside.hash, zero_block, step);
        left -= step;
    }
}

// `starter` is the processor the caller ran on when it started the thread.
static void hash_on_thread(Md5Beside &beside, int starter)
{
    leave_processor(starter);
    hash_all(beside);
    --running;
}

Md5Beside *start_md5_beside(Md5 *hash, const unsigned char *bytes, std::size_t length, uint64_t zeros)
{
    Md5Beside *beside = new (std::nothrow) Md5Beside;
    if (beside == nullptr) {
        finish_md5(hash);
        return nullptr;
    }
    beside->hash = hash;
    beside->bytes = bytes;
    beside->length = length;
    beside->zeros = zeros;
    // Where the platform hashes on the calling thread alone, this does too.
    bool threaded = hashing_threads() > 0 && length + zeros >= HASHED_HERE;
    if (threaded && ++running > MOST_THREADS) {
        --running;
        threaded = false;
    }
    try {
        if (threaded)
            beside->thread = std::thread(hash_on_thread, std::ref(*beside), current_processor());
    } catch (const std::system_error &) {
        --running;
    }
    if (!beside->thread.joinable())
        hash_all(*beside);
    return beside;
}

Md5 *take_md5_beside(Md5Beside *beside)
{
    if (beside == nullptr)
        return nullptr;
    if (beside->thread.joinable())
        beside->thread.join();
    Md5 *hash = beside->hash;
    delete beside;
    return hash;
}

std::string finish_md5_beside(Md5Beside *beside)
{
    Md5 *hash = take_md5_beside(beside);
    return hash == nullptr ? "" : finish_md5(hash);
}
