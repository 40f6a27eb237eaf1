#include "platform/key_bytes.h"

#include "platform/keys.h"

// Set after a CR, so the LF of a CR LF pair is dropped.
static bool last_byte_was_cr = false;

int read_redirected_key()
{
    for (;;) {
        int byte = read_key_byte();
        if (byte == NO_BYTE)
            return KEY_ESC;
        bool pair_end = last_byte_was_cr && byte == '\n';
        last_byte_was_cr = byte == '\r';
        if (pair_end)
            continue;
        return byte == '\n' || byte == '\r' ? KEY_ENTER : byte;
    }
}
