#include "stream_feed.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <random>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

// The next write's size: up to the next pause, and small and uneven when seeded.
static std::size_t next_write(const StreamFeed &feed, std::mt19937 &random, std::size_t done,
                              std::size_t next_pause)
{
    std::size_t left = std::min(feed.bytes.size(), next_pause) - done;
    // A seeded write is 1 to 9000 bytes, cut short at the next pause or the end.
    return feed.seed == 0 ? left : std::min<std::size_t>(left, 1 + random() % 9000);
}

// Waits until the reader has taken every byte written to the pipe `fd`, or
// has gone: a pause timed from then is a pause the reader sees, however
// late the reader started.
static void wait_until_taken(int fd)
{
    int unread = 0;
    while (ioctl(fd, FIONREAD, &unread) == 0 && unread > 0) {
        struct pollfd reader = {fd, 0, 0};
        if (poll(&reader, 1, 2) > 0 && (reader.revents & (POLLERR | POLLHUP)))
            return;
    }
}

void write_feed(int fd, StreamFeed feed)
{
    std::mt19937 random(feed.seed);
    std::sort(feed.pauses.begin(), feed.pauses.end());
    std::size_t done = 0, pause = 0;
    while (done < feed.bytes.size() || pause < feed.pauses.size()) {
        if (pause < feed.pauses.size() && feed.pauses[pause].first <= done) {
            wait_until_taken(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(feed.pauses[pause++].second));
            continue;
        }
        std::size_t until = pause < feed.pauses.size() ? feed.pauses[pause].first : feed.bytes.size();
        std::size_t size = next_write(feed, random, done, until);
        ssize_t put = write(fd, feed.bytes.data() + done, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    close(fd);
}
