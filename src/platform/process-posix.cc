#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/disk.h"

// Catchable signals whose default action ends the process. SIGXFSZ is left
// out: it is ignored, so a file-size limit shows as a failed write.
static const int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGVTALRM,
    SIGPROF, SIGSYS,
#ifdef __linux__
    SIGSTKFLT, SIGIO, SIGPWR,
#endif
};

// Signals that stop the process; it may be continued later.
static const int STOPPING_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// A descriptor that is closed at start is opened on /dev/null, so that the
// input or a piece never takes the number of a console stream.
static void open_standard_descriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is this one.
        if (open("/dev/null", O_RDWR) != fd)
            _exit(1);
        if (fd == STDIN_FILENO)
            note_standard_input_closed();
        if (fd == STDOUT_FILENO)
            note_standard_output_closed();
    }
}

static void take_default_action(int signal_number)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal_number, &action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    // Continued: held again until the handler is done, so that the same
    // stop cannot land while the terminal is being taken back.
    sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

static void on_ending_signal(int signal_number)
{
    settle_console_at_signal();
    remove_empty_last_output();
    take_default_action(signal_number);
    _exit(128 + signal_number); // not reached: the default action ended the process
}

static void on_stopping_signal(int signal_number);

static void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // While one handler runs no other may start: each would end the process.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// The terminal is given back while the process is stopped, and the key wait
// takes it again when the process is continued.
static void on_stopping_signal(int signal_number)
{
    int saved_errno = errno;
    leave_raw_mode();
    take_default_action(signal_number);
    catch_signal(signal_number, on_stopping_signal);
    return_to_raw_mode();
    errno = saved_errno;
}

// A signal ignored at start (nohup, a background job of a script) stays so.
static void catch_unless_ignored(int signal_number, void (*handler)(int))
{
    struct sigaction current = {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    catch_signal(signal_number, handler);
}

void setup_process()
{
    open_standard_descriptors();
    signal(SIGXFSZ, SIG_IGN);
    for (int signal_number : ENDING_SIGNALS)
        catch_unless_ignored(signal_number, on_ending_signal);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        catch_unless_ignored(signal_number, on_ending_signal);
#endif
    for (int signal_number : STOPPING_SIGNALS)
        catch_unless_ignored(signal_number, on_stopping_signal);
}

// The arguments arrive as the shell split them, in the bytes it was given.
const char *const *program_arguments(int &, char **argv)
{
    return argv;
}

int64_t elapsed_milliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
