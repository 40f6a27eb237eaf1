// Hashing beside the copy: the copy thread hands each piece over as a queue
// of stretches and bytes; a few threads take the pieces in the order they
// began and hash each from start to end, reading its stretches again from
// the input, whose pages the copy has just read.
#include "platform/hash_beside.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/disk.h"
#include "platform/hash.h"

// What one thread reads at a time: small enough to stay in its cache, and
// each thread's buffer is resident; 32 KiB hashes as fast as 64 here.
constexpr std::size_t READ_STEP = 32 << 10;
// Bytes a piece hands over as bytes gather into steps of this size, and no
// more than the limit waits in all queues together: the copy waits then.
constexpr std::size_t BYTES_STEP = 64 << 10;
constexpr std::size_t QUEUED_LIMIT = 256 << 10;
// A piece of no more than this is hashed on the copy thread.
constexpr int64_t HASHED_HERE = 64 << 10;

// A stretch of `in` (bytes empty) or bytes handed over.
struct HashSegment {
    FileHandle in = NO_FILE;
    int64_t offset = 0;
    int64_t length = 0;
    std::string bytes;
};

struct PieceHash {
    Sha256 *sha = nullptr;
    // Or the recovery sums: MD5s of the piece and of its start, and of each
    // slice with its CRC-32. The first slice's MD5 is the piece's until
    // the slice ends, so a piece of one slice is hashed once.
    Md5 *md5 = nullptr;
    Md5 *start_md5 = nullptr;
    int64_t start_left = 0; // bytes of the start still to hash
    int64_t slice_size = 0; // 0: the piece is one slice
    int64_t slice_filled = 0;
    Md5 *slice_md5 = nullptr; // past the first slice
    uint32_t crc = 0;         // the open slice's
    bool slice_failed = false;
    RecoverySums sums;
    std::deque<HashSegment> segments;
    bool closed = false;  // nothing more will be handed over
    bool dropped = false; // given up: the rest is not hashed
    bool queued = false;  // handed to the threads; until then hashed on the copy thread
    int64_t handed = 0;   // bytes handed over so far
    bool done = false;    // the digest is made, or the thread is through with it
    HashOutcome outcome = HashOutcome::MADE;
    int64_t failure = 0;  // the reason noted on the thread where a read failed
    std::string digest;
    // The thread hashing the piece waits here for more of it.
    std::condition_variable more;
    int more_waiters = 0;
};

// Shared by the copy thread and the hashing threads under `lock`. Made
// once and never freed: a thread may still be hashing when the program
// exits after an error. Each wait counts who waits on it, and is woken only
// then and after the lock is let go: a thread busy hashing costs the copy
// no call into the kernel, and one woken does not wait for the lock.
struct HashPool {
    std::mutex lock;
    std::condition_variable work;     // a piece to take, for an idle thread
    int work_waiters = 0;
    std::condition_variable progress; // a segment hashed, or a piece made
    int progress_waiters = 0;
    std::deque<PieceHash *> waiting;  // pieces no thread has taken yet
    std::vector<PieceHash *> live;    // every piece not yet freed
    std::size_t queued_bytes = 0;
    int unmade = 0;                   // pieces queued and not yet made
    int wanted = 0;                   // the most threads to hash on
    int threads = 0;                  // threads started
    int idle = 0;                     // threads started and not hashing a piece
};

static HashPool *the_pool = nullptr;

// Waits on `wait` until `ready`, counted among its `waiters`.
template <typename Ready>
static void wait_until(std::condition_variable &wait, int &waiters, std::unique_lock<std::mutex> &lock, Ready ready)
{
    while (!ready()) {
        ++waiters;
        wait.wait(lock);
        --waiters;
    }
}

// Whom a change made under the lock wakes once it is let go.
struct Wakes {
    std::condition_variable *piece = nullptr; // the thread on a piece
    bool idle = false;                        // one idle thread
    bool progress = false;                    // whoever waits for the hashes
};

static void wake(HashPool &shared, const Wakes &wakes)
{
    if (wakes.piece != nullptr)
        wakes.piece->notify_one();
    if (wakes.idle)
        shared.work.notify_one();
    if (wakes.progress)
        shared.progress.notify_all();
}

// The wakes for more of `hash` handed over, a piece a thread may now take
// among them; with the lock held.
static Wakes more_for(HashPool &shared, PieceHash &hash)
{
    Wakes wakes;
    if (hash.more_waiters > 0)
        wakes.piece = &hash.more;
    wakes.idle = shared.work_waiters > 0 && !shared.waiting.empty();
    return wakes;
}

static HashPool &pool()
{
    if (the_pool == nullptr) {
        the_pool = new HashPool;
        the_pool->wanted = hashing_threads();
    }
    return *the_pool;
}

// The open slice is full and more bytes come: its checksums are made, and
// the next slice's MD5 begins.
static void close_slice(PieceHash &hash)
{
    Md5 *slice = hash.slice_md5 != nullptr ? hash.slice_md5 : copy_md5(hash.md5);
    std::string digest = slice != nullptr ? finish_md5(slice) : "";
    hash.slice_failed = hash.slice_failed || digest.empty();
    hash.sums.slices.push_back(SliceChecksum{digest, hash.crc});
    hash.slice_md5 = start_md5();
    hash.slice_failed = hash.slice_failed || hash.slice_md5 == nullptr;
    hash.crc = 0;
    hash.slice_filled = 0;
}

static void add_bytes(PieceHash &hash, const unsigned char *bytes, std::size_t length)
{
    if (hash.sha != nullptr) {
        add_to_sha256(hash.sha, bytes, length);
        return;
    }
    if (hash.start_left > 0) {
        std::size_t start =
            static_cast<std::size_t>(std::min<int64_t>(hash.start_left, static_cast<int64_t>(length)));
        add_to_md5(hash.start_md5, bytes, start);
        hash.start_left -= static_cast<int64_t>(start);
    }
    while (length > 0) {
        if (hash.slice_size > 0 && hash.slice_filled == hash.slice_size)
            close_slice(hash);
        std::size_t step = length;
        if (hash.slice_size > 0)
            step = static_cast<std::size_t>(
                std::min<int64_t>(hash.slice_size - hash.slice_filled, static_cast<int64_t>(length)));
        add_to_md5(hash.md5, bytes, step);
        if (hash.slice_md5 != nullptr)
            add_to_md5(hash.slice_md5, bytes, step);
        hash.crc = add_to_crc32(hash.crc, bytes, step);
        hash.slice_filled += static_cast<int64_t>(step);
        bytes += step;
        length -= step;
    }
}

// Hashes one segment; false, with the piece's outcome set, on a failure.
static bool hash_segment(PieceHash &hash, const HashSegment &segment, std::vector<unsigned char> &buffer)
{
    if (segment.in == NO_FILE) {
        add_bytes(hash, reinterpret_cast<const unsigned char *>(segment.bytes.data()), segment.bytes.size());
        return true;
    }
    for (int64_t done = 0; done < segment.length;) {
        std::size_t step = static_cast<std::size_t>(std::min<int64_t>(segment.length - done,
                                                                      static_cast<int64_t>(buffer.size())));
        int64_t got = read_at(segment.in, segment.offset + done, buffer.data(), step);
        if (got < 0) {
            hash.outcome = HashOutcome::READ_FAILED;
            hash.failure = noted_failure();
            return false;
        }
        if (got < static_cast<int64_t>(step)) {
            hash.outcome = HashOutcome::INPUT_SHRANK;
            return false;
        }
        add_bytes(hash, buffer.data(), step);
        done += got;
    }
    return true;
}

// Makes the digest once every segment is hashed; the hash is freed either way.
static void make_digest(PieceHash &hash)
{
    bool made = true;
    if (hash.sha != nullptr) {
        hash.digest = finish_sha256(hash.sha);
        hash.sha = nullptr;
        made = !hash.digest.empty();
    } else {
        hash.sums.slice_hash = hash.slice_md5 != nullptr ? hash.slice_md5 : copy_md5(hash.md5);
        hash.sums.hash = finish_md5(hash.md5);
        hash.sums.start_hash = finish_md5(hash.start_md5);
        hash.sums.crc = hash.crc;
        hash.md5 = hash.start_md5 = hash.slice_md5 = nullptr;
        made = hash.sums.slice_hash != nullptr && !hash.sums.hash.empty() && !hash.sums.start_hash.empty() &&
               !hash.slice_failed;
    }
    if (hash.outcome == HashOutcome::MADE && !made)
        hash.outcome = HashOutcome::HASH_FAILED;
}

// Hashes the piece's segments as they come, until it is closed and through
// or dropped; with `lock` held on entry and on return.
static void hash_piece(HashPool &shared, PieceHash &hash, std::unique_lock<std::mutex> &lock,
                       std::vector<unsigned char> &buffer)
{
    bool failed = false;
    for (;;) {
        wait_until(hash.more, hash.more_waiters, lock,
                   [&] { return !hash.segments.empty() || hash.closed || hash.dropped; });
        if (hash.dropped || (hash.segments.empty() && hash.closed))
            break;
        HashSegment segment = std::move(hash.segments.front());
        hash.segments.pop_front();
        lock.unlock();
        if (!failed)
            failed = !hash_segment(hash, segment, buffer);
        lock.lock();
        // Bytes handed over may wait for room in the queues.
        if (!segment.bytes.empty()) {
            shared.queued_bytes -= segment.bytes.size();
            if (shared.progress_waiters > 0)
                shared.progress.notify_all();
        }
    }
    if (!hash.dropped)
        make_digest(hash);
    hash.done = true;
    --shared.unmade;
    if (shared.progress_waiters > 0) {
        lock.unlock();
        shared.progress.notify_all();
        lock.lock();
    }
}

// `starter` is the processor the copy ran on when it started the thread.
static void hashing_thread(HashPool &shared, int starter)
{
    leave_processor(starter);
    std::vector<unsigned char> buffer(READ_STEP);
    std::unique_lock<std::mutex> lock(shared.lock);
    for (;;) {
        wait_until(shared.work, shared.work_waiters, lock, [&] { return !shared.waiting.empty(); });
        --shared.idle;
        PieceHash *hash = shared.waiting.front();
        shared.waiting.pop_front();
        hash_piece(shared, *hash, lock, buffer);
        ++shared.idle;
    }
}

// A thread starts when a piece finds every one started busy, so that a
// copy the hashes keep up with wakes few of them, each with its own read
// buffer. Where the system gives no more, the threads there are serve, or
// with none every piece is hashed on the copy thread. Only the copy thread
// starts them.
static void start_thread(HashPool &shared)
{
    ++shared.idle;
    try {
        std::thread(hashing_thread, std::ref(shared), current_processor()).detach();
        ++shared.threads;
    } catch (const std::system_error &) {
        --shared.idle;
        shared.wanted = shared.threads;
    }
}

static void free_sums(PieceHash &hash)
{
    for (Md5 *md5 : {hash.md5, hash.start_md5, hash.slice_md5, hash.sums.slice_hash})
        if (md5 != nullptr)
            finish_md5(md5);
    hash.md5 = hash.start_md5 = hash.slice_md5 = hash.sums.slice_hash = nullptr;
}

static PieceHash *keep_live(PieceHash *hash)
{
    HashPool &shared = pool();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.live.push_back(hash);
    return hash;
}

PieceHash *start_piece_hash()
{
    PieceHash *hash = new (std::nothrow) PieceHash;
    if (hash == nullptr || (hash->sha = start_sha256()) == nullptr) {
        delete hash;
        return nullptr;
    }
    return keep_live(hash);
}

PieceHash *start_recovery_sums(int64_t start_length, int64_t slice_size)
{
    PieceHash *hash = new (std::nothrow) PieceHash;
    if (hash == nullptr)
        return nullptr;
    hash->md5 = start_md5();
    hash->start_md5 = start_md5();
    hash->start_left = start_length;
    hash->slice_size = slice_size;
    if (hash->md5 == nullptr || hash->start_md5 == nullptr) {
        free_sums(*hash);
        delete hash;
        return nullptr;
    }
    return keep_live(hash);
}

// Whether `more` bytes handed over are still hashed on the copy thread: all
// of them where there are no hashing threads, and the first few of a piece,
// whose hash costs less than waking a thread for it. Only the copy thread
// touches a piece that is not queued.
static bool hashed_here(HashPool &shared, PieceHash &hash, int64_t more)
{
    if (hash.queued)
        return false;
    if (shared.wanted > 0 && hash.handed + more > HASHED_HERE) {
        if (shared.threads == 0)
            start_thread(shared);
        if (shared.threads > 0)
            return false;
    }
    hash.handed += more;
    return true;
}

// Queues the piece for a thread, once the copy is at most a few pieces
// ahead of the hashes; with `lock` held.
static void queue_piece(HashPool &shared, PieceHash &hash, std::unique_lock<std::mutex> &lock)
{
    if (hash.queued)
        return;
    if (static_cast<int>(shared.waiting.size()) >= shared.idle && shared.threads < shared.wanted)
        start_thread(shared);
    wait_until(shared.progress, shared.progress_waiters, lock, [&] { return shared.unmade < 2 * shared.threads; });
    ++shared.unmade;
    hash.queued = true;
    shared.waiting.push_back(&hash);
}

void hash_input_stretch(PieceHash *hash, FileHandle in, int64_t offset, int64_t length)
{
    if (length <= 0)
        return;
    HashPool &shared = pool();
    HashSegment segment;
    segment.in = in;
    segment.offset = offset;
    segment.length = length;
    if (hashed_here(shared, *hash, length)) {
        thread_local std::vector<unsigned char> buffer(READ_STEP);
        if (hash->outcome == HashOutcome::MADE)
            hash_segment(*hash, segment, buffer);
        return;
    }
    std::unique_lock<std::mutex> lock(shared.lock);
    queue_piece(shared, *hash, lock);
    HashSegment *last = hash->segments.empty() ? nullptr : &hash->segments.back();
    if (last != nullptr && last->in == in && last->offset + last->length == offset)
        last->length += length;
    else
        hash->segments.push_back(segment);
    Wakes wakes = more_for(shared, *hash);
    lock.unlock();
    wake(shared, wakes);
}

void hash_piece_bytes(PieceHash *hash, const unsigned char *bytes, std::size_t length)
{
    if (length == 0)
        return;
    HashPool &shared = pool();
    if (hashed_here(shared, *hash, static_cast<int64_t>(length))) {
        if (hash->outcome == HashOutcome::MADE)
            add_bytes(*hash, bytes, length);
        return;
    }
    std::unique_lock<std::mutex> lock(shared.lock);
    queue_piece(shared, *hash, lock);
    wait_until(shared.progress, shared.progress_waiters, lock, [&] { return shared.queued_bytes < QUEUED_LIMIT; });
    HashSegment *last = hash->segments.empty() ? nullptr : &hash->segments.back();
    if (last == nullptr || last->in != NO_FILE || last->bytes.size() + length > BYTES_STEP) {
        hash->segments.emplace_back();
        last = &hash->segments.back();
    }
    last->bytes.append(reinterpret_cast<const char *>(bytes), length);
    shared.queued_bytes += length;
    Wakes wakes = more_for(shared, *hash);
    lock.unlock();
    wake(shared, wakes);
}

void close_piece_hash(PieceHash *hash)
{
    HashPool &shared = pool();
    std::unique_lock<std::mutex> lock(shared.lock);
    hash->closed = true;
    if (hash->queued) {
        Wakes wakes = more_for(shared, *hash);
        lock.unlock();
        wake(shared, wakes);
    } else if (!hash->done) {
        make_digest(*hash);
        hash->done = true;
    }
}

bool piece_hash_made(PieceHash *hash)
{
    HashPool &shared = pool();
    std::lock_guard<std::mutex> guard(shared.lock);
    return hash->done;
}

bool piece_hash_queued(PieceHash *hash)
{
    HashPool &shared = pool();
    std::lock_guard<std::mutex> guard(shared.lock);
    return hash->queued;
}

static void free_hash(HashPool &shared, PieceHash *hash)
{
    shared.live.erase(std::find(shared.live.begin(), shared.live.end(), hash));
    if (hash->sha != nullptr)
        finish_sha256(hash->sha);
    free_sums(*hash);
    delete hash;
}

// Waits for the piece's hash to be made and takes its outcome.
static HashOutcome wait_until_made(HashPool &shared, PieceHash *hash, std::unique_lock<std::mutex> &lock)
{
    wait_until(shared.progress, shared.progress_waiters, lock, [&] { return hash->done; });
    if (hash->outcome == HashOutcome::READ_FAILED)
        note_failure(static_cast<int>(hash->failure));
    return hash->outcome;
}

HashOutcome finish_piece_hash(PieceHash *hash, std::string &digest)
{
    close_piece_hash(hash);
    HashPool &shared = pool();
    std::unique_lock<std::mutex> lock(shared.lock);
    HashOutcome outcome = wait_until_made(shared, hash, lock);
    digest = hash->digest;
    free_hash(shared, hash);
    return outcome;
}

HashOutcome finish_recovery_sums(PieceHash *hash, RecoverySums &sums)
{
    close_piece_hash(hash);
    HashPool &shared = pool();
    std::unique_lock<std::mutex> lock(shared.lock);
    HashOutcome outcome = wait_until_made(shared, hash, lock);
    sums = hash->sums;
    // The slice's hash is the caller's now.
    hash->sums.slice_hash = nullptr;
    free_hash(shared, hash);
    return outcome;
}

void drop_piece_hash(PieceHash *hash)
{
    HashPool &shared = pool();
    std::unique_lock<std::mutex> lock(shared.lock);
    if (hash->queued) {
        hash->dropped = true;
        auto queued = std::find(shared.waiting.begin(), shared.waiting.end(), hash);
        if (queued != shared.waiting.end()) {
            shared.waiting.erase(queued);
            --shared.unmade;
            if (shared.progress_waiters > 0)
                shared.progress.notify_all();
        } else {
            if (hash->more_waiters > 0)
                hash->more.notify_one();
            wait_until(shared.progress, shared.progress_waiters, lock, [&] { return hash->done; });
        }
        for (const HashSegment &segment : hash->segments)
            shared.queued_bytes -= segment.bytes.size();
        hash->segments.clear();
    }
    free_hash(shared, hash);
}
