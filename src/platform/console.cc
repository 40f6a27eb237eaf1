#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Block size of standard output when it is not a terminal.
constexpr std::size_t STDOUT_BLOCK = 512;
// How long the rest of an escape sequence may take to follow its Esc.
constexpr int ESCAPE_FOLLOW_MS = 50;
constexpr int KEY_DEL = 127;
constexpr int NO_BYTE = -1;

static bool input_is_terminal = false;
static bool output_is_terminal = false;
static struct termios saved_terminal;
// Set while the terminal is in raw mode, so a signal can put it back.
static volatile sig_atomic_t terminal_is_raw = 0;
// Set after a CR from a file or pipe, so the LF of a CR LF pair is dropped.
static bool last_byte_was_cr = false;
static char stdout_buffer[STDOUT_BLOCK];

// Mode changes take effect at once and keep pending input: keys typed
// ahead, or the rest of a pasted line, are there for the next read.
static void restore_terminal()
{
    if (terminal_is_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        terminal_is_raw = 0;
    }
}

static void on_fatal_signal(int signal_number)
{
    restore_terminal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// A signal ignored at start (nohup, a background job of a script) stays so.
static void catch_fatal_signal(int signal_number)
{
    struct sigaction current = {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    signal(signal_number, on_fatal_signal);
}

void setup_console()
{
    input_is_terminal = isatty(STDIN_FILENO) == 1;
    output_is_terminal = isatty(STDOUT_FILENO) == 1;
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (output_is_terminal)
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, stdout_buffer, _IOFBF, STDOUT_BLOCK);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        catch_fatal_signal(signal_number);
}

// One byte from standard input, or NO_BYTE at its end or on a failed read.
static int read_byte()
{
    unsigned char byte;
    for (;;) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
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
    struct pollfd ready = {STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, ESCAPE_FOLLOW_MS) <= 0)
        return NO_BYTE;
    return read_byte();
}

// Reads the rest of a cursor or function key sequence, whose Esc came already:
// parameters, then a final letter or "~". The Linux console's F1 to F5 put a
// second "[" before their letter.
static void skip_escape_sequence(int introducer)
{
    if (introducer != '[' && introducer != 'O')
        return;
    int byte = read_following_byte();
    if (introducer == '[' && byte == '[')
        byte = read_following_byte();
    while (byte != NO_BYTE && !(byte >= 0x40 && byte <= 0x7E))
        byte = read_following_byte();
}

static int read_terminal_key()
{
    for (;;) {
        int byte = read_byte();
        if (byte == NO_BYTE)
            return KEY_ESC;
        if (byte == KEY_DEL)
            return KEY_BACKSPACE;
        if (byte != KEY_ESC)
            return byte;
        int introducer = read_following_byte();
        if (introducer == NO_BYTE)
            return KEY_ESC;
        skip_escape_sequence(introducer);
    }
}

static bool enter_raw_mode()
{
    if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
        return false;
    struct termios raw = saved_terminal;
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal_is_raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        terminal_is_raw = 0;
        return false;
    }
    return true;
}

// A file or pipe: its line ends, LF, CR or CR LF, each arrive as one Enter.
static int read_redirected_key()
{
    for (;;) {
        int byte = read_byte();
        if (byte == NO_BYTE)
            return KEY_ESC;
        bool pair_end = last_byte_was_cr && byte == '\n';
        last_byte_was_cr = byte == '\r';
        if (pair_end)
            continue;
        return byte == '\n' || byte == '\r' ? KEY_ENTER : byte;
    }
}

int read_key()
{
    if (!input_is_terminal || !enter_raw_mode())
        return read_redirected_key();
    int key = read_terminal_key();
    restore_terminal();
    return key;
}

void erase_line()
{
    if (output_is_terminal)
        write_out("\r\x1b[K");
}

void write_out(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void write_err(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void end_process(int status)
{
    restore_terminal();
    std::exit(status);
}
