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
