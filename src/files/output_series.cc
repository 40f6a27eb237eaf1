#include "files/output_series.h"

#include <algorithm>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "platform/disk.h"

void cut_at_extension(std::string &name)
{
    std::size_t point = name.find('.', last_component_start(name));
    if (point != std::string::npos)
        name.erase(point);
}

// The number a series name starts from: its extension read as a number, 1
// without one; a negative one counts as 0.
static int64_t series_number(const std::string &series)
{
    std::size_t point = series.find('.', last_component_start(series));
    if (point == std::string::npos)
        return 1;
    int16_t number = parse_short_number(std::string_view(series).substr(point + 1));
    return number < 0 ? 0 : number;
}

// The base, a point and the number's last three digits.
static std::string output_name(const std::string &base, int64_t number)
{
    std::string digits = "00" + std::to_string(number % 1000);
    return base + "." + digits.substr(digits.size() - 3);
}

void begin_series()
{
    settings.series_base = settings.out_name;
    cut_at_extension(settings.series_base);
    settings.next_number = series_number(settings.out_name) + (settings.outputs_opened != 0 ? 1 : 0);
}

void name_next_output()
{
    settings.out_name = output_name(settings.series_base, settings.next_number);
    ++settings.next_number;
}

// True when the directory entry `name`, which is the file `entry`, is the
// input or an output of this run. Its name tells only while the disk stays:
// under the disk pause every output follows a pause of its own, so there
// device and inode alone serve.
static bool is_of_this_run(const std::string &name, const FileIdentity &entry)
{
    const std::vector<std::string> &names = settings.created_names;
    if (!settings.pause_for_disk && std::find(names.begin(), names.end(), name) != names.end())
        return true;
    FileIdentity input;
    if (open_file_identity(settings.in_file, input) && entry == input)
        return true;
    const std::vector<FileIdentity> &created = settings.created_outputs;
    return std::find(created.begin(), created.end(), entry) != created.end();
}

bool is_file_of_this_run(const std::string &name)
{
    FileIdentity entry;
    return entry_identity(name, entry) && is_of_this_run(name, entry);
}

static void measure_free_space()
{
    int64_t space = disk_free_space(settings.out_file);
    if (space < 0)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    settings.max_size = space;
}

bool create_output_unless_taken()
{
    bool taken = false;
    settings.out_file = create_new_file(settings.out_name, &taken);
    if (taken)
        return false;
    if (settings.out_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
    ++settings.outputs_opened;
    FileIdentity created;
    if (open_file_identity(settings.out_file, created))
        settings.created_outputs.push_back(created);
    settings.created_names.push_back(settings.out_name);
    if (settings.fit_to_disk)
        measure_free_space();
    return true;
}

void create_output()
{
    // A name still taken (the delete before did nothing) is an error too.
    if (!create_output_unless_taken())
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
}

// With the disk pause the bytes must be on the disk before the user is
// asked to take it out.
void close_output()
{
    if (settings.out_file == NO_FILE)
        return;
    bool kept = !settings.pause_for_disk || flush_to_device(settings.out_file);
    kept = close_file(settings.out_file) && kept;
    std::string closed = settings.out_name;
    settings.out_file = NO_FILE;
    if (!kept)
        report_fatal_error(ERROR_WRITING_OUTPUT, closed);
}

void note_stale_piece()
{
    std::string next = output_name(settings.series_base, settings.next_number);
    FileIdentity entry;
    if (entry_identity(next, entry) && !is_of_this_run(next, entry))
        report_note(next + " is not part of this series: it was left by an earlier run.");
}
