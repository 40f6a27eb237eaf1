#include "files/output_series.h"

#include <algorithm>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/prompts.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "run/errors.h"
#include "run/settings.h"

bool names_a_drive(const std::string &name)
{
    return (name.size() >= 2 && name[1] == ':') || name.find('/') != std::string::npos;
}

std::size_t last_component_start(const std::string &name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

void cut_at_extension(std::string &name)
{
    std::size_t point = name.find('.', last_component_start(name));
    if (point != std::string::npos)
        name.erase(point);
}

std::string next_output_name(const std::string &series, bool outputs_exist)
{
    std::string base = series;
    int number = 1;
    std::size_t point = base.find('.', last_component_start(base));
    if (point != std::string::npos) {
        number = parse_short_number(std::string_view(base).substr(point + 1));
        if (number < 0)
            number = 0;
        base.erase(point);
    }
    if (outputs_exist)
        ++number;
    std::string digits = "00" + std::to_string(number);
    return base + "." + digits.substr(digits.size() - 3);
}

static void pause_for_next_disk()
{
    if (!names_a_drive(settings.out_name))
        report_error(ERROR_WRITING_OUTPUT);
    write_out("Insert disk for " + settings.out_name + " and press any key.\a");
    if (read_key() == KEY_ESC)
        report_error(ERROR_USAGE);
    erase_line();
}

// Every output this run created, so that a series that wraps after 1000
// names never offers to delete its own pieces.
static std::vector<FileIdentity> created_outputs;

bool is_file_of_this_run(const std::string &name)
{
    FileIdentity entry, input;
    if (!entry_identity(name, entry))
        return false;
    if (open_file_identity(settings.in_file, input) && entry == input)
        return true;
    return std::find(created_outputs.begin(), created_outputs.end(), entry) != created_outputs.end();
}

// The output's name is taken; true when the user let it be deleted. Neither
// the input nor a piece of this run is ever offered for deletion.
static bool may_write_over()
{
    if (is_file_of_this_run(settings.out_name) ||
        !ask_yes_no("Do you want to write over this file?"))
        return false;
    delete_file(settings.out_name);
    write_out(settings.out_name + " has been deleted\n");
    return true;
}

static void create_output()
{
    settings.out_file = create_new_file(settings.out_name);
    if (settings.out_file == NO_FILE)
        report_error(ERROR_WRITING_OUTPUT);
    ++settings.outputs_opened;
    FileIdentity created;
    if (open_file_identity(settings.out_file, created))
        created_outputs.push_back(created);
}

static void measure_free_space()
{
    int64_t space = disk_free_space(settings.out_file);
    if (space < 0)
        report_error(ERROR_WRITING_OUTPUT);
    settings.max_size = space;
}

bool open_next_output()
{
    settings.out_name = next_output_name(settings.out_name, settings.outputs_opened != 0);
    if (settings.pause_for_disk != 0)
        pause_for_next_disk();
    if (file_exists(settings.out_name)) {
        report_error(ERROR_OUTPUT_EXISTS);
        // In batch mode nothing is opened: the engine's next write fails.
        if (settings.batch)
            return true;
        if (!may_write_over()) {
            settings.out_name.clear();
            return false;
        }
    }
    create_output();
    if (settings.fit_to_disk != 0)
        measure_free_space();
    return true;
}

void note_stale_piece()
{
    std::string next = next_output_name(settings.out_name, true);
    if (file_exists(next) && !is_file_of_this_run(next))
        report_note(next + " is not part of this series: it was left by an earlier run.");
}
