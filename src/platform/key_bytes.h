// For the console variants: the keys of a key source that is a file or a
// pipe, made from the bytes that each variant reads in its own way.
#pragma once

constexpr int NO_BYTE = -1;

// One byte from the key source, or NO_BYTE at its end or on a failed read;
// each console variant has its own.
int read_key_byte();

// The next key of a file or pipe: its line ends, LF, CR or CR LF, each
// arrive as one Enter, and its end as Esc.
int read_redirected_key();
