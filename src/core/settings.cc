/*
 * Holds the run's one set of settings: `settings` is a read-only reference to the private `asked`,
 * so what is written through settings_to_fill() shows there at once.
 */
#include "core/settings.h"

static RunSettings asked;
const RunSettings &settings = asked;

RunSettings &settings_to_fill() noexcept
{
    return asked;
}

void clear_settings()
{
    asked = RunSettings{};
}

uint8_t count_up(uint8_t count)
{
    return count == UINT8_MAX ? count : static_cast<uint8_t>(count + 1);
}

std::string shown_input_name()
{
    return settings.input_is_stream ? "standard input" : settings.in_name;
}

uint32_t recovery_slices_a_piece()
{
    if (settings.input_is_stream && settings.pause_for_disk)
        return 1;
    return static_cast<uint32_t>(settings.recovery_slices);
}
