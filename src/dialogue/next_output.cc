#include "dialogue/next_output.h"

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/disk_pause.h"
#include "dialogue/prompts.h"
#include "dialogue/resume.h"
#include "files/checksum_list.h"
#include "files/output_series.h"
#include "files/recovery_files.h"
#include "platform/console.h"
#include "platform/disk.h"

bool may_write_over(const CreatedFiles &created, FileHandle input, const std::string &name)
{
    if (is_file_of_this_run(created, input, name))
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
static bool claim_checksum_list(const OpenInput &input, OutputSeries &series, ChecksumList &list)
{
    std::string name = checksum_list_name(series.base);
    // The interrupted run's list on this disk is the one this run carries on.
    if (is_carried_list(list, name) && !delete_file(name))
        report_fatal_error(ERROR_WRITING_OUTPUT, name);
    bool of_this_run = is_file_of_this_run(series.created, input.file, name);
    if (open_checksum_list(list, series.created.identities, name, of_this_run, series.current.name))
        return true;
    report_named_error(ERROR_OUTPUT_EXISTS, name);
    if (settings.batch)
        report_fatal_error(ERROR_WRITING_OUTPUT, name);
    if (!may_write_over(series.created, input.file, name))
        return false;
    if (!open_checksum_list(list, series.created.identities, name, false, series.current.name))
        report_fatal_error(ERROR_WRITING_OUTPUT, name);
    return true;
}

// The recovery files' names are claimed with the series' first piece, as
// the list is: one taken is message 7 and the question, or in batch mode
// error 9, before any piece is written.
static bool claim_recovery_files(const OpenInput &input, OutputSeries &series)
{
    for (const std::string &name : recovery_file_names(series.base, settings.recovery_count, recovery_slices_a_piece())) {
        FileIdentity identity;
        if (!entry_identity(name, identity))
            continue;
        report_named_error(ERROR_OUTPUT_EXISTS, name);
        if (settings.batch)
            report_fatal_error(ERROR_WRITING_OUTPUT, name, "it already exists");
        if (!may_write_over(series.created, input.file, name))
            return false;
    }
    series.recovery_claimed_base = series.base;
    return true;
}

// Under the disk pause a recovery file's name is checked on its own disk,
// after the key: true when it is free or was made free.
static bool recovery_name_free(const CreatedFiles &created, FileHandle input, const std::string &name)
{
    FileIdentity identity;
    if (!settings.pause_for_disk || !entry_identity(name, identity))
        return true;
    report_named_error(ERROR_OUTPUT_EXISTS, name);
    if (settings.batch)
        report_fatal_error(ERROR_WRITING_OUTPUT, name, "it already exists");
    return may_write_over(created, input, name);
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

FileHandle open_recovery_output(OutputSeries &series, ChecksumList &list, FileHandle input, std::string &name,
                                int64_t size)
{
    // A disk taken at another place moves the file with it.
    for (;;) {
        if (settings.pause_for_disk)
            pause_until_disk_for_file(name, series.disk, list);
        if (!recovery_name_free(series.created, input, name))
            continue;
        FileHandle file = create_new_file(name);
        if (file == NO_FILE)
            return NO_FILE;
        if (!recovery_file_fits(file, name, size))
            continue;
        write_out("Writing " + name + "\n");
        return file;
    }
}

OutputOpening create_output_or_ask(OpenOutput &output, CreatedFiles &created, FileHandle input)
{
    // The create itself tells whether the name is taken: one call a piece
    // instead of two, and no moment between the test and the create.
    OutputOpening opening = create_output_unless_taken(output, created);
    if (opening.outcome == OutputOutcome::OPENED)
        return opening;
    report_named_error(ERROR_OUTPUT_EXISTS, output.name);
    if (settings.batch)
        return opening;
    if (!may_write_over(created, input, output.name))
        return OutputOpening{OutputOutcome::DECLINED};
    return create_output(output, created);
}

void announce_output(const OpenOutput &output)
{
    write_out("Writing " + output.name + "\n");
}

// Under the disk pause: the pause before the next output, again with the
// next number after the last piece of an interrupted run on its disk.
static void pause_for_next_output(OpenInput &input, OutputSeries &series, ChecksumList &list)
{
    bool first = series.created.names.empty();
    auto go_on = [&] { return offer_to_go_on(input, series, list); };
    while (pause_until_disk_in_place(series.base, series.next_number - 1, first, series.disk,
                                     &list, go_on))
        name_next_output(series);
    series.current.name = output_name(series.base, series.next_number - 1);
}

OutputOpening open_next_output(OpenInput &input, OutputSeries &series, ChecksumList &list)
{
    name_next_output(series);
    // More than one piece's worth of recovery slices is made from the
    // pieces read again.
    if (settings.recovery_count > 1 && settings.pause_for_disk && settings.input_is_stream)
        refuse_recovery_from_stream(series.base);
    // On the disk of an interrupted run's last piece the split goes on
    // with the next number, after a pause of its own.
    if (settings.pause_for_disk)
        pause_for_next_output(input, series, list);
    if (settings.checksum_list && list.file == NO_FILE && !claim_checksum_list(input, series, list))
        return OutputOpening{OutputOutcome::DECLINED};
    // Under the disk pause each recovery file has a disk of its own, where
    // its name is checked.
    if (settings.recovery_count != 0 && !settings.pause_for_disk &&
        series.recovery_claimed_base != series.base && !claim_recovery_files(input, series)) {
        if (list.file != NO_FILE)
            drop_checksum_list(list, checksum_list_name(series.base));
        return OutputOpening{OutputOutcome::DECLINED};
    }
    OutputOpening opening = create_output_or_ask(series.current, series.created, input.file);
    // A declined name ends its series, and the list opened for it, still
    // without its lines, goes with it: the next series has a list of its own.
    if (opening.outcome == OutputOutcome::DECLINED && list.file != NO_FILE)
        drop_checksum_list(list, checksum_list_name(series.base));
    return opening;
}
