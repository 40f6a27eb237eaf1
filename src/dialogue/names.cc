#include "dialogue/names.h"

#include "core/settings.h"
#include "dialogue/next_output.h"
#include "dialogue/prompts.h"
#include "files/input.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"

static void ask_input_name(OpenInput &input)
{
    for (bool opened = input.file != NO_FILE; !opened;) {
        write_out("Input File = ");
        read_name(settings_to_fill().in_name);
        if (settings.in_name.empty())
            end_failed_run();
        // A typed name is a file's, also after "-" could not be read.
        settings_to_fill().input_is_stream = false;
        opened = open_input(input);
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

OutputOpening ask_series_name(OpenInput &input, OutputSeries &series, ChecksumList &list)
{
    for (int pass = 0;;) {
        write_out("Output Series ([CR] to use Input name) = ");
        read_name(settings_to_fill().out_name);
        if (settings.out_name.empty()) {
            // Standard input has no name to give the series.
            if (!series.created.names.empty() || settings.input_is_stream)
                end_failed_run();
            settings_to_fill().out_name = settings.in_name;
            cut_at_extension(settings_to_fill().out_name);
        }
        // The floppy questions look at the name a directory gives.
        begin_series(series);
        if (pass == 0 && names_a_drive(series.series))
            ask_floppy_questions();
        OutputOpening opening = open_next_output(input, series, list);
        if (opening.outcome == OutputOutcome::OPENED)
            return opening;
        // A name declined once outputs exist starts the questions over, as
        // for a new series: the floppy question may come again.
        pass = !series.created.names.empty() ? 0 : pass + 1;
    }
}

OutputOpening ask_names(OpenInput &input, OutputSeries &series, ChecksumList &list,
                        std::optional<OutputOpening> tried)
{
    ask_input_name(input);
    // A series named on the command line waited for the input asked here.
    if (!tried && !settings.out_name.empty()) {
        begin_series(series);
        tried = open_next_output(input, series, list);
    }
    if (tried && tried->outcome == OutputOutcome::OPENED)
        return *tried;
    return ask_series_name(input, series, list);
}
