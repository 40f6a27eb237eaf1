/*
 * Converts text between UTF-8 and UTF-16 by asking the system for the size first and then filling
 * a string of that size. A name is widened, then resolved in full only to measure it and, if long,
 * to build the prefixed form. Error texts go the other way, from the system's UTF-16 to UTF-8.
 */
#include "platform/text-win32.h"

// Full paths from this length on take the \\?\ form: the plain form stops
// at MAX_PATH, and some calls (directories) already short of it.
constexpr std::size_t LONG_PATH = 248;

std::wstring to_utf16(std::string_view text)
{
    // The conversion call rejects a length of 0, so empty text never reaches it.
    if (text.empty())
        return std::wstring();
    int size = static_cast<int>(text.size());
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    int size = static_cast<int>(text.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring full_path(const std::wstring &name)
{
    // With no buffer the count includes the terminating zero, on success below it does not: 5,
    // then 4 for C:\a.
    DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return std::wstring();
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return std::wstring();
    full.resize(length);
    return full;
}

std::wstring system_path(const std::string &name)
{
    std::wstring wide = to_utf16(name);
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
        return wide;
    // The short form keeps the system's reading of a name (NUL, CON, "." and
    // ".."), which the \\?\ form does not apply.
    std::wstring full = full_path(wide);
    // An unresolved name gives an empty path, so it also goes out as given and the caller's own
    // system call meets the error.
    if (full.size() < LONG_PATH)
        return wide;
    // \\server\share\a becomes \\?\UNC\server\share\a.
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string system_message(DWORD error)
{
    wchar_t *text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length > 0 && text ? std::wstring(text, length) : std::wstring();
    // The system allocated this buffer; the message is already a copy.
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "error " + std::to_string(error);
    return to_utf8(message);
}
