// An open file as the platform's file calls take it.
#pragma once

// A small number, as on POSIX (on Windows the index of an open file).
using FileHandle = int;
constexpr FileHandle NO_FILE = -1;
