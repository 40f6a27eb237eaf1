// The disk pause: the prompt before each output of a split or piece of a
// join, and the checks after its key that the disk asked for is in place.
#pragma once

#include <cstdint>
#include <string>

// The disk pause before the file numbered `number` of the series `base`,
// again until its disk is in place after the key (or Esc ends the run). The
// first pause's disk sets the measure (`first`), a later one is held to it.
// A disk mounted at another place that the user takes moves `base` there.
void pause_until_disk_in_place(std::string &base, int64_t number, bool first);

// The same before a later file that is named in full, not by a number (a
// recovery file): `name` moves with the disk as a series does.
void pause_until_disk_for_file(std::string &name);
