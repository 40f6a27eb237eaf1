#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/console_text.h"

volatile sig_atomic_t status_shown = 0;

static char out_block[STDOUT_BLOCK]; // standard output not yet written
static volatile std::size_t out_used = 0;
static volatile sig_atomic_t flushing = 0; // out_block is being written

void flush_out()
{
    flushing = 1;
    if (out_used > 0)
        put_out(std::string_view(out_block, out_used));
    // Emptied before the flag drops: a signal between the two would otherwise write the same block
    // again.
    out_used = 0;
    flushing = 0;
}

void buffer_out(std::string_view text)
{
    if (texts_unbuffered()) {
        put_out(text);
        return;
    }
    while (!text.empty()) {
        // With 500 bytes held, a 30-byte text gives 12, the full block is flushed, and 18 stay.
        std::size_t take = std::min(text.size(), STDOUT_BLOCK - out_used);
        std::memcpy(out_block + out_used, text.data(), take);
        // Counted after the copy, so a signal handler takes only bytes already in place.
        out_used = out_used + take;
        text.remove_prefix(take);
        if (out_used == STDOUT_BLOCK)
            flush_out();
    }
}

void erase_status()
{
    if (!status_shown)
        return;
    // Cleared before it is noted: a signal in between erases the row again,
    // which shows nothing, instead of leaving it.
    clear_status_row();
    status_shown = 0;
}

std::string_view take_unwritten_out()
{
    std::size_t used = flushing ? 0 : out_used;
    out_used = 0;
    return std::string_view(out_block, used);
}
