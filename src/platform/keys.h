// The codes of the keys the dialogue tells apart, as read_key gives them.
#pragma once

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
