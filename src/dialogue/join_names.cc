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

bool create_join_output(JoinState &join, bool dash_is_standard_output)
{
    if (dash_is_standard_output && settings.out_name == "-") {
        join.to_standard_output = true;
        run_state.out_file = open_standard_output();
        if (run_state.out_file == NO_FILE)
            report_fatal_error(ERROR_WRITING_OUTPUT, "standard output");
        return true;
    }
    // A piece of the series is never offered for deletion: the join needs it.
    if (is_piece_of_join(join, settings.out_name)) {
        report_named_error(ERROR_OUTPUT_EXISTS, settings.out_name);
        if (!settings.batch)
            settings.out_name.clear();
        return false;
    }
    run_state.output_name = settings.out_name;
    if (!create_output_or_ask())
        return false;
    // Half a file is no file: a join that fails takes its output away.
    discard_last_output_on_failure();
    return true;
}

static void ask_first_piece(JoinState &join)
{
    bool first_pass = true;
    while (settings.in_name.empty()) {
        write_out("Input File = ");
        read_name(settings.in_name);
        if (settings.in_name.empty())
            end_failed_run();
        if (first_pass && !settings.pause_for_disk && names_a_drive(settings.in_name))
            settings.pause_for_disk = ask_pause_question();
        first_pass = false;
        // The piece is on a disk still to come: it is opened after the pause.
        if (settings.pause_for_disk)
            begin_join(join);
        else
            open_first_piece(join);
    }
}

static void ask_output(JoinState &join)
{
    // A name from the command line may be "-"; a typed one is a file's name.
    bool typed = false;
    while (run_state.out_file == NO_FILE) {
        if (settings.out_name.empty()) {
            write_out("Output File = ");
            read_name(settings.out_name);
            if (settings.out_name.empty())
                end_failed_run();
            typed = true;
        }
        create_join_output(join, !typed);
    }
}

void ask_join_names(JoinState &join)
{
    ask_first_piece(join);
    ask_output(join);
}
