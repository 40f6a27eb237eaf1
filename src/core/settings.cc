#include "core/settings.h"

RunSettings settings;

void clear_settings()
{
    settings = RunSettings{};
}

uint8_t count_up(uint8_t count)
{
    return count == UINT8_MAX ? count : static_cast<uint8_t>(count + 1);
}

std::string shown_input_name()
{
    return settings.input_is_stream ? "standard input" : settings.in_name;
}
