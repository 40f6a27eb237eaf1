#include "dialogue/join_names.h"

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/names.h"
#include "dialogue/next_output.h"
#include "dialogue/prompts.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/process.h"

// An output that is a piece of the series, or its list, would be read
// while it is written.
static void refuse_part_of_series(const JoinState &join, const FileIdentity &output, const std::string &shown)
{
    if (is_part_of_series(join, output))
        report_fatal_error(ERROR_WRITING_OUTPUT, shown, "the output is part of the series");
}

// Standard output takes nothing but the joined bytes.
static void open_join_standard_output(JoinState &join)
{
    join.to_standard_output = true;
    join.output.file = open_standard_output();
    FileIdentity output;
    if (join.output.file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, "standard output");
    if (open_file_identity(join.output.file, output))
        refuse_part_of_series(join, output, "standard output");
}

OutputOutcome create_join_output(JoinState &join, bool dash_is_standard_output)
{
    if (dash_is_standard_output && settings.out_name == "-") {
        open_join_standard_output(join);
        return OutputOutcome::OPENED;
    }
    // A join that checks and keeps nothing: no question, nothing made or removed.
    if (names_the_null_device(settings.out_name) || is_null_device(settings.out_name)) {
        join.to_null_device = true;
        join.output.file = open_null_device();
        if (join.output.file == NO_FILE)
            report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name);
        return OutputOutcome::OPENED;
    }
    // CON or AUX as the output would send the bytes to a device.
    if (names_a_device(settings.out_name))
        report_fatal_error(ERROR_WRITING_OUTPUT, settings.out_name, DEVICE_NAME_REASON);
    FileIdentity entry;
    if (entry_identity(settings.out_name, entry))
        refuse_part_of_series(join, entry, settings.out_name);
    join.output.name = settings.out_name;
    OutputOutcome outcome = create_output_or_ask(join.output, join.created, join.piece_file).outcome;
    // Half a file is no file: a join that fails takes its output away.
    if (outcome == OutputOutcome::OPENED)
        discard_last_output_on_failure();
    return outcome;
}

static void ask_first_piece(JoinState &join)
{
    bool first_pass = true;
    // Asked while no piece is given, or, without the pause, none could be opened.
    while (settings.in_name.empty() || (!settings.pause_for_disk && join.piece_file == NO_FILE)) {
        write_out("Input File = ");
        read_name(settings_to_fill().in_name);
        if (settings.in_name.empty())
            end_failed_run();
        if (first_pass && !settings.pause_for_disk && names_a_drive(settings.in_name))
            settings_to_fill().pause_for_disk = ask_pause_question();
        first_pass = false;
        // The piece is on a disk still to come: it is opened after the pause.
        if (settings.pause_for_disk)
            begin_join(join);
        else
            open_first_piece(join);
    }
}

static void ask_output(JoinState &join, bool declined)
{
    // A name from the command line may be "-"; a typed one is a file's name.
    bool typed = false;
    while (join.output.file == NO_FILE) {
        // A name the user would not have written over is asked again.
        if (settings.out_name.empty() || declined) {
            write_out("Output File = ");
            read_name(settings_to_fill().out_name);
            if (settings.out_name.empty())
                end_failed_run();
            typed = true;
        }
        declined = create_join_output(join, !typed) == OutputOutcome::DECLINED;
    }
}

void ask_join_names(JoinState &join, bool output_declined)
{
    ask_first_piece(join);
    ask_output(join, output_declined);
}
