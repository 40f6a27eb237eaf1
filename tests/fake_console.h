// A scripted keyboard and a captured screen, linked in place of the real console.
#pragma once

#include <string>

// Keys that read_key hands out in turn; once they run out it gives Esc.
void script_keys(const std::string &keys);
// Everything written to standard output since the last script_keys.
const std::string &console_output();
