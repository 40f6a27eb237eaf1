// The disk pause: the prompt before each output of a split or piece of a
// join, and the checks after its key that the disk asked for is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/checksum_list.h"
#include "files/output_series.h"

// The disk pause before the file numbered `number` of the series `base`,
// again until its disk is in place after the key (or Esc ends the run). The
// first pause's disk sets the measure in `disk` (`first`), a later one is
// held to it. A disk mounted at another place that the user takes moves
// `base` there. Under fit-to-disk a split's disk must have room beside its
// checksum list (`list`, none for a join). On the first disk, once it is in
// place, `go_on` may take it for the one of an interrupted run: true when it
// does, and the next piece then comes with a pause of its own.
bool pause_until_disk_in_place(std::string &base, int64_t number, bool first, DiskMount &disk,
                               ChecksumList *list, const std::function<bool()> &go_on = {});

// The same before a later file of a split that is named in full, not by a
// number (a recovery file): `name` moves with the disk as a series does.
void pause_until_disk_for_file(std::string &name, DiskMount &disk, ChecksumList &list);
