// Each test runs as a process of its own; as root, it takes a mount
// namespace of its own too, with nothing shared with the rest of the
// machine. The disk pause offers every disk mounted while it waits, so a
// disk another test (or anyone) mounts meanwhile must not reach this one;
// and whatever a test leaves mounted goes with its process.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

struct PrivateMounts {
    PrivateMounts()
    {
        if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0)
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
};

const PrivateMounts private_mounts;

} // namespace
