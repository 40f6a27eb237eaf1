#include "dialogue/disk_pause.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/prompts.h"
#include "files/checksum_list.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/disk.h"

// The file numbered `number` of the series `base`, or `base` itself, named
// in full, for a number below 0 (a recovery file).
static std::string file_name(const std::string &base, int64_t number)
{
    return number < 0 ? base : output_name(base, number);
}

// The disk prompt before the file `name` and its key; Esc ends the run, and
// so does a name without a drive.
static void wait_for_disk(const std::string &name)
{
    if (!names_a_drive(name))
        report_fatal_error(ERROR_WRITING_OUTPUT, name, disk_pause_reason());
    write_out("Insert disk for " + name + " and press any key.\a");
    if (read_key() == KEY_ESC)
        report_fatal_error(ERROR_USAGE);
    erase_line();
}

// The series `base` on the disk mounted at `place`: what lay below the old
// disk's root (`below`) stays below the new one.
static std::string moved_base(const std::string &base, const std::string &place, const std::string &below)
{
    std::string directory = place + below;
    char last = directory.empty() ? ':' : directory.back();
    if (!is_directory_separator(last) && last != ':')
        directory += directory_separator();
    return directory + last_component(base);
}

// Offers each disk mounted since the prompt (`before` is what was mounted
// then), in the system's order; true when the user took one, with `base`
// moved onto it.
static bool take_new_disk(std::string &base, int64_t number, const std::vector<MountedDisk> &before,
                          const std::string &below, DiskMount &measure)
{
    for (const MountedDisk &disk : mounted_disks()) {
        if (std::find(before.begin(), before.end(), disk) != before.end())
            continue;
        if (!ask_yes_no("A disk is mounted at " + disk.place + ". Do you want to use it for " +
                        file_name(base, number) + "?"))
            continue;
        base = moved_base(base, disk.place, below);
        measure.root = disk.place;
        measure.below = below;
        return true;
    }
    return false;
}

// A disk that is there, but with no room for a byte of the piece, gets no
// piece: an empty one would only stand for the next disk's.
static bool has_room(const std::string &name, ChecksumList *list)
{
    int64_t unit = -1;
    int64_t space = directory_free_space(directory_of(name), unit);
    // What cannot be measured here fails where the output is measured.
    if (space < 0)
        return true;
    if (list != nullptr && settings.checksum_list)
        space -= checksum_list_room(*list, name, unit);
    return space > 0;
}

enum class DiskFound { NOT_READY, READY, GOES_ON };

// After the key: READY when the disk for the file `number` of `base` is in
// place, its folders made (for a split) and room on it (under fit-to-disk);
// GOES_ON when `go_on` took it for an interrupted run's instead;
// otherwise its reason is written and the prompt comes again.
static DiskFound disk_ready(std::string &base, int64_t number, bool first, DiskMount &measure, ChecksumList *list,
                            const std::function<bool()> &go_on, const std::vector<MountedDisk> &before)
{
    std::string directory = directory_of(file_name(base, number));
    DiskPlace place = find_disk_place(directory, first ? "" : measure.root);
    // Only a split's first disk may turn out to be the system's own: a join
    // reads, and later disks are held to the first.
    bool system_disk = first && !settings.join && place.in_place && place.system_disk;
    bool moved = false;
    if (!place.in_place || system_disk)
        moved = take_new_disk(base, number, before, first ? place.below : measure.below, measure);
    if (moved) {
        directory = directory_of(file_name(base, number));
    } else if (!place.in_place) {
        write_err("splynt: " + place.missing + "\n");
        return DiskFound::NOT_READY;
    } else if (system_disk) {
        write_err("splynt: " + place.missing + "\n");
        if (!ask_yes_no("Do you want to write there anyway?"))
            return DiskFound::NOT_READY;
    }
    if (first && !moved) {
        measure.root = place.system_disk ? "" : place.root;
        measure.below = place.below;
    }
    // A later disk lacks the folders the first one had: a split makes them;
    // for a join its piece is then not on that disk.
    if (!settings.join && !measure.root.empty() && !make_folders(directory))
        report_fatal_error(ERROR_WRITING_OUTPUT, directory);
    // The disk that holds an interrupted run's last piece needs no room: the
    // next piece comes after a pause of its own.
    if (first && go_on && go_on())
        return DiskFound::GOES_ON;
    std::string name = file_name(base, number);
    if (settings.fit_to_disk && !has_room(name, list)) {
        report_reason(directory, "there is no room on this disk");
        return DiskFound::NOT_READY;
    }
    return DiskFound::READY;
}

bool pause_until_disk_in_place(std::string &base, int64_t number, bool first, DiskMount &disk,
                               ChecksumList *list, const std::function<bool()> &go_on)
{
    for (;;) {
        // Read before the prompt shows, so that a disk mounted while it
        // waits counts as new.
        std::vector<MountedDisk> before = mounted_disks();
        wait_for_disk(file_name(base, number));
        DiskFound found = disk_ready(base, number, first, disk, list, go_on, before);
        if (found != DiskFound::NOT_READY)
            return found == DiskFound::GOES_ON;
    }
}

void pause_until_disk_for_file(std::string &name, DiskMount &disk, ChecksumList &list)
{
    pause_until_disk_in_place(name, -1, false, disk, &list);
}
