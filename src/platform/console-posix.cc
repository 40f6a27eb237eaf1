#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_text.h"
#include "platform/key_bytes.h"

// How long the rest of an escape sequence may take to follow its Esc.
constexpr int ESCAPE_FOLLOW_MS = 50;
constexpr int KEY_DEL = 127;

static int key_fd = STDIN_FILENO;           // where keys come from; -1: none
static bool keys_from_terminal = false;     // key_fd is a terminal
static int text_fd = STDOUT_FILENO;        // where the dialogue and messages of standard output go
static bool stdout_is_terminal = false;     // text_fd is a terminal
static struct termios saved_terminal;       // the settings a key wait found
static struct termios raw_terminal;         // the settings of a key wait
// Set while a key wait wants raw mode, and while the terminal is in it, so
// a signal can put it back and a continued process take it again.
static volatile sig_atomic_t key_wait_is_raw = 0;
static volatile sig_atomic_t terminal_is_raw = 0;

static int out_error = 0; // errno of the first failed write, or 0

// What the terminal's current row shows of the dialogue (a question and the
// answer typed so far), kept so that it can be written again after a stop.
// A fixed buffer, since the handler of the stop reads it.
constexpr std::size_t ROW_CAPACITY = 16384;
static char row_text[ROW_CAPACITY];
static std::size_t row_length = 0;

void setup_console()
{
    keys_from_terminal = isatty(key_fd) == 1;
    stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
}

void take_keys_from_terminal()
{
    key_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    keys_from_terminal = key_fd >= 0 && isatty(key_fd) == 1;
}

void send_texts_to_errors()
{
    flush_out();
    text_fd = STDERR_FILENO;
    stdout_is_terminal = isatty(STDERR_FILENO) == 1;
}

bool output_is_terminal()
{
    return stdout_is_terminal;
}

// Writes all of `text` to `fd`; the errno of a failure, or 0.
static int write_fully(int fd, const char *text, std::size_t length)
{
    while (length > 0) {
        ssize_t put = write(fd, text, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        text += put;
        length -= static_cast<std::size_t>(put);
    }
    return 0;
}

// A failed write loses its text but not the run: the pieces matter more,
// and the failure decides the exit status at the end.
void put_out(std::string_view text)
{
    int error = write_fully(text_fd, text.data(), text.size());
    if (error != 0 && out_error == 0)
        out_error = error;
}

bool texts_unbuffered()
{
    return stdout_is_terminal || text_fd == STDERR_FILENO;
}

void clear_status_row()
{
    put_out("\r\x1b[K");
}

void show_status(std::string_view text)
{
    if (!stdout_is_terminal)
        return;
    std::string line(1, '\r');
    line.append(text).append("\x1b[K");
    // Marked first: a signal that lands as the line goes out must erase it.
    status_shown = 1;
    put_out(line);
}

// Follows `text` onto the row as the terminal shows it: a line feed or CR
// starts a new row, a backspace takes back the last character (a UTF-8
// character whole), escape sequences and other control bytes show nothing.
static void follow_row(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') {
            row_length = 0;
        } else if (c == '\b') {
            while (row_length > 0 && (static_cast<unsigned char>(row_text[row_length - 1]) & 0xC0) == 0x80)
                --row_length;
            if (row_length > 0)
                --row_length;
        } else if (c == 0x1b) {
            while (i + 1 < text.size() && (text[i + 1] == '[' || !(text[i + 1] >= 0x40 && text[i + 1] <= 0x7E)))
                ++i;
            ++i;
        } else if ((c >= 32 || c == '\t') && row_length < ROW_CAPACITY) {
            row_text[row_length++] = static_cast<char>(c);
        }
    }
}

void write_out(std::string_view text)
{
    erase_status();
    if (stdout_is_terminal)
        follow_row(text);
    buffer_out(text);
}

void write_err(std::string_view text)
{
    erase_status();
    flush_out();
    write_fully(STDERR_FILENO, text.data(), text.size());
}

std::string standard_output_failure()
{
    flush_out();
    return out_error == 0 ? std::string() : std::string(std::strerror(out_error));
}

// A byte read after an Esc that began no sequence: the next key starts with it.
static int held_key_byte = NO_BYTE;

int read_key_byte()
{
    if (held_key_byte != NO_BYTE) {
        int held = held_key_byte;
        held_key_byte = NO_BYTE;
        return held;
    }
    unsigned char byte;
    for (;;) {
        ssize_t got = read(key_fd, &byte, 1);
        if (got == 1)
            return byte;
        if (got < 0 && errno == EINTR)
            continue;
        return NO_BYTE;
    }
}

// The next byte if it arrives within the escape-sequence delay, else NO_BYTE.
static int read_following_byte()
{
    struct pollfd ready = {key_fd, POLLIN, 0};
    int answer;
    while ((answer = poll(&ready, 1, ESCAPE_FOLLOW_MS)) < 0 && errno == EINTR) {
    }
    return answer > 0 ? read_key_byte() : NO_BYTE;
}

// Reads the rest of a cursor or function key sequence, whose Esc came already:
// parameters, then a final letter or "~". The Linux console's F1 to F5 put a
// second "[" before their letter.
static void skip_escape_sequence(int introducer)
{
    int byte = read_following_byte();
    if (introducer == '[' && byte == '[')
        byte = read_following_byte();
    while (byte != NO_BYTE && !(byte >= 0x40 && byte <= 0x7E))
        byte = read_following_byte();
}

static int read_terminal_key()
{
    for (;;) {
        int byte = read_key_byte();
        if (byte == NO_BYTE)
            return KEY_ESC;
        if (byte == KEY_DEL)
            return KEY_BACKSPACE;
        if (byte != KEY_ESC)
            return byte;
        int introducer = read_following_byte();
        if (introducer == NO_BYTE)
            return KEY_ESC;
        // Esc Esc, or Esc and a key (Alt held): no sequence begins so, and
        // the Esc is a key of its own.
        if (introducer != '[' && introducer != 'O') {
            held_key_byte = introducer;
            return KEY_ESC;
        }
        skip_escape_sequence(introducer);
    }
}

// The terminal's settings belong to the process group in the foreground: a
// process continued in the background leaves them alone.
static bool in_foreground()
{
    return tcgetpgrp(key_fd) == getpgrp();
}

// Mode changes take effect at once and keep pending input: keys typed
// ahead, or the rest of a pasted line, are there for the next read.
bool leave_raw_mode()
{
    if (!terminal_is_raw)
        return false;
    if (in_foreground())
        tcsetattr(key_fd, TCSANOW, &saved_terminal);
    terminal_is_raw = 0;
    return true;
}

void return_to_raw_mode()
{
    if (!key_wait_is_raw || terminal_is_raw || !in_foreground())
        return;
    // The shell wrote over the screen meanwhile: the question comes again on
    // a line of its own, with what was typed for it, so the screen shows
    // what the next key answers. Written before the key wait takes the
    // terminal again, so a stop that comes with the next key finds it out.
    if (stdout_is_terminal) {
        write_fully(text_fd, "\n", 1);
        write_fully(text_fd, row_text, row_length);
    }
    if (tcsetattr(key_fd, TCSANOW, &raw_terminal) == 0)
        terminal_is_raw = 1;
}

void settle_console_at_signal()
{
    leave_raw_mode();
    erase_status();
    // A write the signal interrupted is left as it stands: its bytes may be out.
    std::string_view unwritten = take_unwritten_out();
    if (!unwritten.empty())
        write_fully(text_fd, unwritten.data(), unwritten.size());
}

// Holds back every signal while the terminal's mode and what is recorded of
// it change together, but for the two that stop a process in the background
// at the terminal: held back, they would let it change the settings from there.
static void hold_signals(sigset_t &previous)
{
    sigset_t held;
    sigfillset(&held);
    sigdelset(&held, SIGTTOU);
    sigdelset(&held, SIGTTIN);
    sigprocmask(SIG_BLOCK, &held, &previous);
}

static void release_signals(const sigset_t &previous)
{
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// No echo and no line editing, but the signal keys stay: Ctrl-C and the
// quit key interrupt a question as they interrupt any terminal program.
static bool enter_raw_mode()
{
    sigset_t previous;
    hold_signals(previous);
    bool entered = tcgetattr(key_fd, &saved_terminal) == 0;
    if (entered) {
        raw_terminal = saved_terminal;
        raw_terminal.c_lflag &= ~(ECHO | ICANON | IEXTEN);
        raw_terminal.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
        raw_terminal.c_cc[VMIN] = 1;
        raw_terminal.c_cc[VTIME] = 0;
        key_wait_is_raw = 1;
        // Noted first: SIGTTOU and SIGTTIN are not held, and a stop between
        // the switch and its note must give the terminal back as it was.
        terminal_is_raw = 1;
        // Stopped here in the background, the process may have taken raw
        // mode already when it was continued in the foreground.
        entered = tcsetattr(key_fd, TCSANOW, &raw_terminal) == 0;
        terminal_is_raw = entered;
        key_wait_is_raw = entered;
    }
    release_signals(previous);
    return entered;
}

// The key wait ends before raw mode is left: a stop that lands in between
// (SIGTTOU and SIGTTIN are not held) must not take raw mode back when it is
// continued, with the shell's settings saved as the raw ones.
static void end_key_wait()
{
    sigset_t previous;
    hold_signals(previous);
    key_wait_is_raw = 0;
    leave_raw_mode();
    release_signals(previous);
}

int read_key()
{
    erase_status();
    flush_out();
    if (key_fd < 0)
        return KEY_ESC;
    if (!keys_from_terminal || !enter_raw_mode())
        return read_redirected_key();
    int key = read_terminal_key();
    end_key_wait();
    return key;
}

void erase_line()
{
    if (stdout_is_terminal)
        write_out("\r\x1b[K");
}
