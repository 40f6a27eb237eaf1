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
