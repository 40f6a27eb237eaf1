#include "dialogue/next_output.h"

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/disk_pause.h"
#include "dialogue/prompts.h"
#include "files/checksum_list.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/disk.h"

bool may_write_over(const std::string &name)
{
    if (is_file_of_this_run(name))
        return false;
    // A directory, a device, a pipe or a socket is never deleted to make
    // room: as root, yes would have removed /dev/null.
    if (!is_file_entry(name))
        report_fatal_error(ERROR_WRITING_OUTPUT, name, not_a_file_reason());
    if (!ask_yes_no("Do you want to write over this file?"))
        return false;
    // A directory or a file the user may not remove stays: the run cannot go
    // on under that name, and must not claim it was deleted.
    if (!delete_file(name))
        report_fatal_error(ERROR_WRITING_OUTPUT, name);
    write_out(name + " has been deleted\n");
    return true;
}

// The checksum list goes where the output goes, before any byte of it is
// written: an existing list is kept unless the user lets it go.
static bool claim_checksum_list()
{
    std::string list = checksum_list_name(run_state.series_base);
    if (open_checksum_list(list, is_file_of_this_run(list), run_state.output_name))
        return true;
    report_named_error(ERROR_OUTPUT_EXISTS, list);
    if (settings.batch)
        report_fatal_error(ERROR_WRITING_OUTPUT, list);
    if (!may_write_over(list))
        return false;
    if (!open_checksum_list(list, false, run_state.output_name))
        report_fatal_error(ERROR_WRITING_OUTPUT, list);
    return true;
}

bool create_output_or_ask()
{
    // The create itself tells whether the name is taken: one call a piece
    // instead of two, and no moment between the test and the create.
    if (create_output_unless_taken())
        return true;
    report_named_error(ERROR_OUTPUT_EXISTS, run_state.output_name);
    if (settings.batch)
        return false;
    if (!may_write_over(run_state.output_name)) {
        settings.out_name.clear();
        return false;
    }
    create_output();
    return true;
}

void announce_output()
{
    // A name taken in batch mode opened nothing: no line claims it is written.
    if (run_state.out_file != NO_FILE)
        write_out("Writing " + run_state.output_name + "\n");
}

bool open_next_output()
{
    name_next_output();
    if (settings.pause_for_disk) {
        int64_t number = run_state.next_number - 1;
        pause_until_disk_in_place(run_state.series_base, number, run_state.created_names.empty());
        run_state.output_name = output_name(run_state.series_base, number);
    }
    if (settings.write_checksums && run_state.list_file == NO_FILE && !claim_checksum_list()) {
        settings.out_name.clear();
        return false;
    }
    // In batch mode a taken name opens nothing: the engine's next write fails.
    if (create_output_or_ask() || settings.batch)
        return true;
    // A declined name ends its series, and the list opened for it, still
    // without its lines, goes with it: the next series has a list of its own.
    if (run_state.list_file != NO_FILE)
        drop_checksum_list(checksum_list_name(run_state.series_base));
    return false;
}
