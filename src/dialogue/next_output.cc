#include "dialogue/next_output.h"

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/prompts.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/disk.h"

// The directory the current output goes to, as its name gives it.
static std::string output_directory()
{
    std::string directory = settings.out_name.substr(0, last_component_start(settings.out_name));
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory.empty() ? "." : directory;
}

// Asks for the disk until it is in place after the key, or Esc ends the run.
static void pause_for_next_disk()
{
    if (!names_a_drive(settings.out_name))
        report_fatal_error(ERROR_WRITING_OUTPUT);
    std::string missing;
    do {
        if (!missing.empty())
            write_err(missing);
        write_out("Insert disk for " + settings.out_name + " and press any key.\a");
        if (read_key() == KEY_ESC)
            report_fatal_error(ERROR_USAGE);
        erase_line();
    } while (!disk_in_place(output_directory(), settings.outputs_opened == 0,
                            settings.series_on_mount_point, missing));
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

bool open_next_output()
{
    name_next_output();
    if (settings.pause_for_disk)
        pause_for_next_disk();
    // The create itself tells whether the name is taken: one call a piece
    // instead of two, and no moment between the test and the create.
    if (create_output_unless_taken())
        return true;
    report_error(ERROR_OUTPUT_EXISTS);
    // In batch mode nothing is opened: the engine's next write fails.
    if (settings.batch)
        return true;
    if (!may_write_over()) {
        settings.out_name.clear();
        return false;
    }
    create_output();
    return true;
}
