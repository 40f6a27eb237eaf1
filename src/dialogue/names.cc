#include "dialogue/names.h"

#include "core/settings.h"
#include "dialogue/next_output.h"
#include "dialogue/prompts.h"
#include "files/input.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"

static void ask_input_name()
{
    for (bool opened = run_state.in_file != NO_FILE; !opened;) {
        write_out("Input File = ");
        settings_to_fill().in_name.clear();
        read_name(settings_to_fill().in_name);
        if (settings.in_name.empty())
            end_failed_run();
        // A typed name is a file's, also after "-" could not be read.
        settings_to_fill().input_is_stream = false;
        opened = open_input();
    }
}

bool ask_pause_question()
{
    return ask_yes_no("Do you want to pause before each output file to change floppies?");
}

static void ask_floppy_questions()
{
    if (!ask_pause_question())
        return;
    settings_to_fill().pause_for_disk = true;
    settings_to_fill().fit_to_disk = ask_yes_no("Do you want to size each output file to just fit on each disk?");
}

void ask_series_name()
{
    int pass = 0;
    while (settings.out_name.empty()) {
        write_out("Output Series ([CR] to use Input name) = ");
        read_name(settings_to_fill().out_name);
        if (settings.out_name.empty()) {
            // Standard input has no name to give the series.
            if (!run_state.created_names.empty() || settings.input_is_stream)
                end_failed_run();
            settings_to_fill().out_name = settings.in_name;
            cut_at_extension(settings_to_fill().out_name);
        }
        // The floppy questions look at the name a directory gives.
        begin_series();
        if (pass == 0 && names_a_drive(run_state.series))
            ask_floppy_questions();
        if (open_next_output())
            return;
        // A name declined once outputs exist starts the questions over, as
        // for a new series: the floppy question may come again.
        pass = !run_state.created_names.empty() ? 0 : pass + 1;
    }
}

void ask_names()
{
    ask_input_name();
    // A series named on the command line waited for the input asked here.
    if (!settings.out_name.empty() && run_state.created_names.empty() && run_state.out_file == NO_FILE) {
        begin_series();
        open_next_output();
    }
    ask_series_name();
}
