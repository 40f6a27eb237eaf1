#include "files/output_series.h"

#include <algorithm>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "files/checksum_list.h"
#include "platform/disk.h"
#include "platform/process.h"

std::string directory_of(const std::string &name)
{
    std::string directory = name.substr(0, last_component_start(name));
    while (directory.size() > 1 && is_directory_separator(directory.back()) &&
           directory[directory.size() - 2] != ':')
        directory.pop_back();
    return directory.empty() ? "." : directory;
}

SeriesName read_series_name(const std::string &name, bool leading_point_begins_extension)
{
    std::size_t start = last_component_start(name);
    std::size_t point = name.find('.', leading_point_begins_extension ? start : start + 1);
    SeriesName series{name.substr(0, point), 1, point != std::string::npos};
    if (series.has_extension) {
        int16_t number = parse_short_number(std::string_view(name).substr(point + 1));
        series.first_number = number < 0 ? 0 : number;
    }
    return series;
}

void cut_at_extension(std::string &name)
{
    name = read_series_name(name, true).base;
}

bool names_a_directory(const std::string &series)
{
    // An empty base (the empty answer for an input such as .data) stays a
    // series of its own, as it always was.
    if (series.empty())
        return false;
    std::string_view last = std::string_view(series).substr(last_component_start(series));
    return last.empty() || last == "." || last == "..";
}

// The input's last component without its extension; .profile keeps its name.
static std::string input_base()
{
    return read_series_name(last_component(settings.in_name), false).base;
}

// A series in the directory `out_name` names, under the input's own name.
static void begin_series_in_directory()
{
    // Standard input has no name to give the series.
    if (settings.input_is_stream)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name,
                           "a directory: the series needs a name");
    std::string directory = settings.out_name;
    if (last_component_start(directory) != directory.size())
        directory += directory_separator();
    run_state.series = directory + input_base();
    run_state.series_base = run_state.series;
    run_state.next_number = 1;
}

void begin_series()
{
    if (names_a_directory(settings.out_name)) {
        begin_series_in_directory();
    } else {
        SeriesName named = read_series_name(settings.out_name, true);
        run_state.series = settings.out_name;
        run_state.series_base = named.base;
        run_state.next_number = named.first_number;
    }
    if (!run_state.created_names.empty())
        ++run_state.next_number;
    // Its pieces would go to the device, not to files: refused before any is made.
    if (names_a_device(run_state.series))
        report_fatal_error(ERROR_WRITING_OUTPUT, run_state.series, DEVICE_NAME_REASON);
}

void name_next_output()
{
    // Only a disk pause lets the names wrap to 000: on one disk the series
    // would meet its own first pieces, and 000 sorts first.
    if (!settings.pause_for_disk && runs_past_last_number(run_state.next_number, 1)) {
        report_error(ERROR_PAST_LAST_NUMBER);
        report_reason(run_state.output_name.empty() ? settings.out_name : run_state.output_name,
                      next_number_reason(run_state.next_number));
        end_failed_run();
    }
    run_state.output_name = output_name(run_state.series_base, run_state.next_number);
    ++run_state.next_number;
}

// True when the directory entry `name`, which is the file `entry`, is the
// input or an output of this run. Its name tells only while the disk stays:
// under the disk pause every output follows a pause of its own, so there
// device and inode alone serve.
static bool is_of_this_run(const std::string &name, const FileIdentity &entry)
{
    const std::vector<std::string> &names = run_state.created_names;
    if (!settings.pause_for_disk && std::find(names.begin(), names.end(), name) != names.end())
        return true;
    FileIdentity input;
    if (open_file_identity(run_state.in_file, input) && entry == input)
        return true;
    const std::vector<FileIdentity> &created = run_state.created_outputs;
    return std::find(created.begin(), created.end(), entry) != created.end();
}

bool is_file_of_this_run(const std::string &name)
{
    FileIdentity entry;
    return entry_identity(name, entry) && is_of_this_run(name, entry);
}

// A checksum list on this disk was made at its full length before the
// output, so what is free now is the piece's.
static void measure_free_space()
{
    run_state.free_space = disk_free_space(run_state.out_file);
    if (run_state.free_space < 0)
        report_fatal_error(ERROR_WRITING_OUTPUT, run_state.output_name);
}

bool create_output_unless_taken()
{
    bool taken = false;
    run_state.out_file = create_new_file(run_state.output_name, &taken);
    if (taken)
        return false;
    if (run_state.out_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, run_state.output_name);
    FileIdentity created;
    if (open_file_identity(run_state.out_file, created))
        run_state.created_outputs.push_back(created);
    run_state.created_names.push_back(run_state.output_name);
    if (settings.fit_to_disk)
        measure_free_space();
    return true;
}

void create_output()
{
    // A name still taken (the delete before did nothing) is an error too.
    if (!create_output_unless_taken())
        report_fatal_error(ERROR_WRITING_OUTPUT, run_state.output_name);
}

// With the disk pause the bytes must be on the disk before the user is
// asked to take it out.
void close_output()
{
    if (run_state.out_file == NO_FILE)
        return;
    bool kept = !settings.pause_for_disk || flush_to_device(run_state.out_file);
    kept = close_file(run_state.out_file) && kept;
    std::string closed = run_state.output_name;
    run_state.out_file = NO_FILE;
    if (!kept)
        report_fatal_error(ERROR_WRITING_OUTPUT, closed);
}

// A name beside the series that joining it would take in, or check it by.
static void note_if_left_by_earlier_run(const std::string &name)
{
    FileIdentity entry;
    if (entry_identity(name, entry) && !is_of_this_run(name, entry))
        report_note(name + " is not part of this series: it was left by an earlier run.");
}

void note_stale_piece()
{
    note_if_left_by_earlier_run(output_name(run_state.series_base, run_state.next_number));
    if (!settings.checksum_list)
        note_if_left_by_earlier_run(checksum_list_name(run_state.series_base));
}
