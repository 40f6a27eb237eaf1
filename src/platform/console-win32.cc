#include "platform/console.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/console_text.h"
#include "platform/key_bytes.h"
#include "platform/text-win32.h"

// A standard stream for text: a console takes UTF-16 through WriteConsoleW,
// anything else the UTF-8 bytes as they are.
struct TextStream {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool is_console = false;
    std::string partial; // the first bytes of a character whose rest is to come
};
static TextStream out_stream, err_stream;
static bool texts_on_errors = false; // out_stream is standard error: unbuffered

static HANDLE key_handle = INVALID_HANDLE_VALUE; // where keys come from
static bool keys_from_console = false;
static DWORD saved_mode = 0;                      // the input mode a key wait found
static DWORD raw_mode = 0;                        // the input mode of a key wait
// Set while a key wait has the console in its mode, so the control handler,
// on a thread of its own, can put it back.
static std::atomic<bool> console_is_raw{false};
// The UTF-8 bytes of a typed character, handed out one per read_key.
static std::string typed_bytes;
static wchar_t high_surrogate = 0; // the first half of a character beyond U+FFFF

static DWORD out_error = 0; // error of the first failed write, or 0

static bool is_console(HANDLE handle)
{
    DWORD mode;
    return GetConsoleMode(handle, &mode) != 0;
}

static void open_stream(TextStream &stream, DWORD which)
{
    stream.handle = GetStdHandle(which);
    stream.is_console = is_console(stream.handle);
}

void setup_console()
{
    open_stream(out_stream, STD_OUTPUT_HANDLE);
    open_stream(err_stream, STD_ERROR_HANDLE);
    key_handle = GetStdHandle(STD_INPUT_HANDLE);
    keys_from_console = is_console(key_handle);
}

void take_keys_from_terminal()
{
    key_handle = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    keys_from_console = key_handle != INVALID_HANDLE_VALUE && is_console(key_handle);
}

void send_texts_to_errors()
{
    flush_out();
    out_stream = err_stream;
    texts_on_errors = true;
}

bool output_is_terminal()
{
    return out_stream.is_console;
}

// The length of the part of `bytes` that ends with a whole character: a
// character cut at the end waits for the rest of its bytes.
static std::size_t whole_characters(const std::string &bytes)
{
    std::size_t end = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= end; ++back) {
        unsigned char byte = static_cast<unsigned char>(bytes[end - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return needed > back ? end - back : end;
    }
    return end;
}

// Writes all of `text`; the error of a failure, or 0.
static DWORD write_to(TextStream &stream, std::string_view text)
{
    if (stream.is_console) {
        stream.partial.append(text);
        std::size_t whole = whole_characters(stream.partial);
        std::wstring wide = to_utf16(std::string_view(stream.partial).substr(0, whole));
        stream.partial.erase(0, whole);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD put = 0;
            if (!WriteConsoleW(stream.handle, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                               &put, nullptr))
                return GetLastError();
            if (put == 0)
                return ERROR_WRITE_FAULT;
            done += put;
        }
        return 0;
    }
    while (!text.empty()) {
        DWORD put = 0;
        if (!WriteFile(stream.handle, text.data(), static_cast<DWORD>(text.size()), &put, nullptr))
            return GetLastError();
        if (put == 0)
            return ERROR_WRITE_FAULT;
        text.remove_prefix(put);
    }
    return 0;
}

// Every line feed of the program's texts goes out as CR LF, as DOS wrote it.
static std::string with_dos_line_ends(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size() + 8);
    for (char byte : text) {
        if (byte == '\n')
            lines.push_back('\r');
        lines.push_back(byte);
    }
    return lines;
}

// A failed write loses its text but not the run: the pieces matter more,
// and the failure decides the exit status at the end.
void put_out(std::string_view text)
{
    DWORD error = write_to(out_stream, text);
    if (error != 0 && out_error == 0)
        out_error = error;
}

bool texts_unbuffered()
{
    return out_stream.is_console || texts_on_errors;
}

void write_out(std::string_view text)
{
    erase_status();
    buffer_out(with_dos_line_ends(text));
}

void write_err(std::string_view text)
{
    erase_status();
    flush_out();
    write_to(err_stream, with_dos_line_ends(text));
}

std::string standard_output_failure()
{
    flush_out();
    return out_error == 0 ? std::string() : system_message(out_error);
}

// Redirected keys, a byte at a time.
int read_key_byte()
{
    unsigned char byte;
    DWORD got = 0;
    if (!ReadFile(key_handle, &byte, 1, &got, nullptr) || got != 1)
        return NO_BYTE;
    return byte;
}

bool leave_raw_mode()
{
    if (!console_is_raw.exchange(false))
        return false;
    SetConsoleMode(key_handle, saved_mode);
    return true;
}

void return_to_raw_mode()
{
    if (SetConsoleMode(key_handle, raw_mode))
        console_is_raw = true;
}

// Ctrl-C and Ctrl-Break stay signals for the control handler; arrows and
// function keys come as key codes, not as escape sequences that would read
// as Esc.
static bool enter_raw_mode()
{
    if (!GetConsoleMode(key_handle, &saved_mode))
        return false;
    raw_mode = (saved_mode | ENABLE_PROCESSED_INPUT) &
               ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    console_is_raw = true;
    if (!SetConsoleMode(key_handle, raw_mode)) {
        console_is_raw = false;
        return false;
    }
    return true;
}

// Queues the UTF-8 bytes of a typed UTF-16 unit; the two halves of a
// character beyond U+FFFF arrive as two key events.
static void take_typed(wchar_t unit, WORD repeat)
{
    std::wstring character;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (high_surrogate == 0)
            return;
        character = {high_surrogate, unit};
    } else {
        character = {unit};
    }
    high_surrogate = 0;
    std::string bytes = to_utf8(character);
    for (WORD i = 0; i < std::max<WORD>(repeat, 1); ++i)
        typed_bytes += bytes;
}

// Waits for a key that types something: Enter, Backspace and Esc by their
// key codes (Esc may come with no character), any other key by the
// character it types; a key that types none (arrows, function keys, shift)
// is passed over.
static int read_console_key()
{
    while (typed_bytes.empty()) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(key_handle, &record, 1, &got) || got != 1)
            return KEY_ESC;
        if (record.EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
        wchar_t unit = key.uChar.UnicodeChar;
        // A character typed as Alt and digits on the number pad comes when Alt is let go.
        if (!key.bKeyDown) {
            if (key.wVirtualKeyCode == VK_MENU && unit != 0)
                take_typed(unit, 1);
            continue;
        }
        if (key.wVirtualKeyCode == VK_ESCAPE)
            unit = KEY_ESC;
        else if (key.wVirtualKeyCode == VK_RETURN)
            unit = KEY_ENTER;
        else if (key.wVirtualKeyCode == VK_BACK)
            unit = KEY_BACKSPACE;
        if (unit != 0)
            take_typed(unit, key.wRepeatCount);
    }
    int key = static_cast<unsigned char>(typed_bytes[0]);
    typed_bytes.erase(0, 1);
    return key;
}

int read_key()
{
    erase_status();
    flush_out();
    if (!keys_from_console)
        return read_redirected_key();
    // The console's events are keys whatever its mode: a mode it refuses
    // costs only Ctrl-C's signal.
    enter_raw_mode();
    int key = read_console_key();
    leave_raw_mode();
    return key;
}

// Writes `text` from the row's start and clears the rest of the row: with
// the clear-to-end sequence where the console takes it, else with blanks to
// one short of the row's width, so the cursor does not wrap.
static void write_row(const std::string &text)
{
    flush_out();
    DWORD mode = 0;
    GetConsoleMode(out_stream.handle, &mode);
    DWORD with_sequences = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (SetConsoleMode(out_stream.handle, with_sequences)) {
        put_out("\r" + text + "\x1b[K");
        SetConsoleMode(out_stream.handle, mode);
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO screen;
    int width = GetConsoleScreenBufferInfo(out_stream.handle, &screen) ? screen.dwSize.X : 80;
    std::string row = "\r" + text;
    std::size_t shown = text.size() + 1;
    if (shown < static_cast<std::size_t>(std::max(width, 1)))
        row.append(static_cast<std::size_t>(width) - shown, ' ');
    put_out(text.empty() ? row + "\r" : row);
}

// Nothing on a redirected stream.
void erase_line()
{
    if (out_stream.is_console)
        write_row("");
}

void show_status(std::string_view text)
{
    if (!out_stream.is_console)
        return;
    // Marked first: a Ctrl-C that lands as the line goes out must erase it.
    status_shown = 1;
    write_row(std::string(text));
}

void clear_status_row()
{
    write_row("");
}
