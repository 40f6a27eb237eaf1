#include "files/output_series.h"

#include "dialogue/command_line.h"
#include "dialogue/prompts.h"
#include "files/names.h"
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

// The output's name is taken. Returns true when the user let it be deleted.
static bool confirm_overwrite()
{
    report_error(ERROR_OUTPUT_EXISTS);
    if (settings.batch)
        return false;
    // The input itself is never offered for deletion.
    if (!is_same_file(settings.out_name, settings.in_file) &&
        ask_yes_no("Do you want to write over this file?")) {
        delete_file(settings.out_name);
        write_out(settings.out_name + " has been deleted\n");
        return true;
    }
    settings.out_name.clear();
    if (settings.outputs_opened != 0)
        ask_names();
    return false;
}

static void measure_free_space()
{
    int64_t space = disk_free_space(settings.out_file);
    if (space < 0)
        report_error(ERROR_WRITING_OUTPUT);
    settings.max_size = space;
}

void open_next_output()
{
    settings.out_name = next_output_name(settings.out_name, settings.outputs_opened != 0);
    if (settings.pause_for_disk != 0)
        pause_for_next_disk();
    if (file_exists(settings.out_name) && !confirm_overwrite())
        return;
    settings.out_file = create_new_file(settings.out_name);
    if (settings.out_file == NO_FILE)
        report_error(ERROR_WRITING_OUTPUT);
    ++settings.outputs_opened;
    if (settings.fit_to_disk != 0)
        measure_free_space();
}
