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
static void begin_series_in_directory(OutputSeries &series)
{
    // Standard input has no name to give the series.
    if (settings.input_is_stream)
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name,
                           "a directory: the series needs a name");
    std::string directory = settings.out_name;
    if (last_component_start(directory) != directory.size())
        directory += directory_separator();
    series.series = directory + input_base();
    series.base = series.series;
    series.next_number = 1;
}

void begin_series(OutputSeries &series)
{
    if (names_a_directory(settings.out_name)) {
        begin_series_in_directory(series);
    } else {
        SeriesName named = read_series_name(settings.out_name, true);
        series.series = settings.out_name;
        series.base = named.base;
        series.next_number = named.first_number;
    }
    if (!series.created.names.empty())
        ++series.next_number;
    // Its pieces would go to the device, not to files: refused before any is made.
    if (names_a_device(series.series))
        report_fatal_error(ERROR_WRITING_OUTPUT, series.series, DEVICE_NAME_REASON);
}

void name_next_output(OutputSeries &series)
{
    // Only a disk pause lets the names wrap to 000: on one disk the series
    // would meet its own first pieces, and 000 sorts first.
    if (!settings.pause_for_disk && runs_past_last_number(series.next_number, 1)) {
        report_error(ERROR_PAST_LAST_NUMBER);
        report_reason(series.current.name.empty() ? settings.out_name : series.current.name,
                      next_number_reason(series.next_number));
        end_failed_run();
    }
    series.current.name = output_name(series.base, series.next_number);
    ++series.next_number;
}

// True when the directory entry `name`, which is the file `entry`, is the
// input or a file of this run. Its name tells only while the disk stays:
// under the disk pause every output follows a pause of its own, so there
// device and inode alone serve.
static bool is_of_this_run(const CreatedFiles &created, FileHandle input_file, const std::string &name,
                           const FileIdentity &entry)
{
    const std::vector<std::string> &names = created.names;
    if (!settings.pause_for_disk && std::find(names.begin(), names.end(), name) != names.end())
        return true;
    FileIdentity input;
    if (open_file_identity(input_file, input) && entry == input)
        return true;
    const std::vector<FileIdentity> &identities = created.identities;
    return std::find(identities.begin(), identities.end(), entry) != identities.end();
}

bool is_file_of_this_run(const CreatedFiles &created, FileHandle input, const std::string &name)
{
    FileIdentity entry;
    return entry_identity(name, entry) && is_of_this_run(created, input, name, entry);
}

// A checksum list on this disk was made at its full length before the
// output, so what is free now is the piece's.
static int64_t measure_free_space(const OpenOutput &output)
{
    int64_t room = disk_free_space(output.file);
    if (room < 0)
        report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
    return room;
}

OutputOpening create_output_unless_taken(OpenOutput &output, CreatedFiles &created)
{
    bool taken = false;
    output.file = create_new_file(output.name, &taken);
    if (taken)
        return OutputOpening{OutputOutcome::TAKEN};
    if (output.file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
    FileIdentity identity;
    if (open_file_identity(output.file, identity))
        created.identities.push_back(identity);
    created.names.push_back(output.name);
    return OutputOpening{OutputOutcome::OPENED, settings.fit_to_disk ? measure_free_space(output) : 0};
}

OutputOpening create_output(OpenOutput &output, CreatedFiles &created)
{
    // A name still taken (the delete before did nothing) is an error too.
    OutputOpening opening = create_output_unless_taken(output, created);
    if (opening.outcome != OutputOutcome::OPENED)
        report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
    return opening;
}

// With the disk pause the bytes must be on the disk before the user is
// asked to take it out.
void close_output(OpenOutput &output)
{
    if (output.file == NO_FILE)
        return;
    bool kept = !settings.pause_for_disk || flush_to_device(output.file);
    kept = close_file(output.file) && kept;
    output.file = NO_FILE;
    if (!kept)
        report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
}

// A name beside the series that joining it would take in, or check it by.
static void note_if_left_by_earlier_run(const OutputSeries &series, FileHandle input, const std::string &name)
{
    FileIdentity entry;
    if (entry_identity(name, entry) && !is_of_this_run(series.created, input, name, entry))
        report_note(name + " is not part of this series: it was left by an earlier run.");
}

void note_stale_piece(const OutputSeries &series, FileHandle input)
{
    note_if_left_by_earlier_run(series, input, output_name(series.base, series.next_number));
    if (!settings.checksum_list)
        note_if_left_by_earlier_run(series, input, checksum_list_name(series.base));
}
