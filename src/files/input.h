#pragma once

// Opens `in_name`; when it cannot be opened, reports error 4 and empties the
// name so that the dialogue asks again.
void open_input();
