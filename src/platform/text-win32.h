// Text between the program and Windows: names and messages are UTF-8
// inside the program and UTF-16 at every call to the system.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

std::wstring to_utf16(std::string_view text);
std::string to_utf8(std::wstring_view text);

// The name for a call to the system: UTF-16, and in the \\?\ form when its
// full path is too long for the plain form.
std::wstring system_path(const std::string &name);

// The full path of a name, as the system resolves it; "" when it cannot.
std::wstring full_path(const std::wstring &name);

// The system's text for an error code, in UTF-8, without its line end.
std::string system_message(DWORD error);
