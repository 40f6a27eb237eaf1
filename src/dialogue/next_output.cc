#include "dialogue/next_output.h"

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/disk_pause.h"
#include "dialogue/prompts.h"
#include "files/checksum_list.h"
#include "files/output_series.h"
#include "files/recovery_files.h"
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
    // The interrupted run's list on this disk is the one this run carries on.
    if (is_carried_list(list) && !delete_file(list))
        report_fatal_error(ERROR_WRITING_OUTPUT, list);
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

// The recovery files' names are claimed with the series' first piece, as
// the list is: one taken is message 7 and the question, or in batch mode
// error 9, before any piece is written.
static bool claim_recovery_files()
{
    for (const std::string &name : recovery_file_names(run_state.series_base, settings.recovery_count)) {
        FileIdentity identity;
        if (!entry_identity(name, identity))
            continue;
        report_named_error(ERROR_OUTPUT_EXISTS, name);
        if (settings.batch)
            report_fatal_error(ERROR_WRITING_OUTPUT, name, "it already exists");
        if (!may_write_over(name))
            return false;
    }
    run_state.recovery_claimed_base = run_state.series_base;
    return true;
}

// Under the disk pause a recovery file's name is checked on its own disk,
// after the key: true when it is free or was made free.
static bool recovery_name_free(const std::string &name)
{
    FileIdentity identity;
    if (!settings.pause_for_disk || !entry_identity(name, identity))
        return true;
    report_named_error(ERROR_OUTPUT_EXISTS, name);
    if (settings.batch)
        report_fatal_error(ERROR_WRITING_OUTPUT, name, "it already exists");
    return may_write_over(name);
}

// Under fit-to-disk the file must fit where it was created; one that does
// not goes again, and another disk is asked for.
static bool recovery_file_fits(FileHandle file, const std::string &name, int64_t size)
{
    if (!settings.fit_to_disk || size <= 0)
        return true;
    int64_t room = disk_free_space(file);
    if (room < 0 || room >= size)
        return true;
    if (!close_file(file) || !delete_file(name))
        report_fatal_error(ERROR_WRITING_OUTPUT, name);
    report_reason(name, "the disk has room for " + std::to_string(room) + " bytes, the recovery file takes " +
                            std::to_string(size));
    return false;
}

FileHandle open_recovery_output(const std::string &given, int64_t size)
{
    // A disk taken at another place moves the file with it.
    std::string name = given;
    for (;;) {
        if (settings.pause_for_disk)
            pause_until_disk_for_file(name);
        if (!recovery_name_free(name))
            continue;
        FileHandle file = create_new_file(name);
        if (file == NO_FILE)
            report_fatal_error(ERROR_WRITING_OUTPUT, name);
        if (!recovery_file_fits(file, name, size))
            continue;
        write_out("Writing " + name + "\n");
        return file;
    }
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
        settings_to_fill().out_name.clear();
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
    // More than one recovery slice is made from the pieces read again.
    if (settings.recovery_count > 1 && settings.pause_for_disk && settings.input_is_stream)
        refuse_recovery_from_stream(run_state.series_base);
    if (settings.pause_for_disk) {
        // On the disk of an interrupted run's last piece the split goes on
        // with the next number, after a pause of its own.
        while (pause_until_disk_in_place(run_state.series_base, run_state.next_number - 1,
                                         run_state.created_names.empty()))
            name_next_output();
        run_state.output_name = output_name(run_state.series_base, run_state.next_number - 1);
    }
    if (settings.checksum_list && run_state.list_file == NO_FILE && !claim_checksum_list()) {
        settings_to_fill().out_name.clear();
        return false;
    }
    // Under the disk pause each recovery file has a disk of its own, where
    // its name is checked.
    if (settings.recovery_count != 0 && !settings.pause_for_disk &&
        run_state.recovery_claimed_base != run_state.series_base && !claim_recovery_files()) {
        settings_to_fill().out_name.clear();
        if (run_state.list_file != NO_FILE)
            drop_checksum_list(checksum_list_name(run_state.series_base));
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
