/*
 * Asks for the input name and then the series name, each only while its setting is empty, so a
 * name already given is not asked for. The order matters because an empty series answer borrows
 * the input's name.
 */
#include "files/names.h"

#include "dialogue/prompts.h"
#include "files/input.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "run/settings.h"

static void ask_input_name()
{
    while (settings.in_name.empty()) {
        write_out("Input File = ");
        read_line(settings.in_name, NAME_MAX_LENGTH, false);
        if (settings.in_name.empty())
            end_process(1);
        // A failed open empties the name again, which repeats the question.
        open_input();
    }
}

static void ask_floppy_questions()
{
    if (!ask_yes_no("Do you want to pause before each output file to change floppies?"))
        return;
    settings.pause_for_disk = count_up(settings.pause_for_disk);
    settings.fit_to_disk = ask_yes_no("Do you want to size each output file to just fit on each disk?");
}

static void ask_series_name()
{
    for (int pass = 0; settings.out_name.empty(); ++pass) {
        write_out("Output Series ([CR] to use Input name) = ");
        read_line(settings.out_name, NAME_MAX_LENGTH, false);
        if (settings.out_name.empty()) {
            // Once an output has been opened, an empty answer ends the run instead of reusing the
            // input's name.
            if (settings.outputs_opened != 0)
                end_process(1);
            settings.out_name = settings.in_name;
            cut_at_extension(settings.out_name);
        }
        // Only the first answer can bring up the floppy questions.
        if (pass == 0 && names_a_drive(settings.out_name))
            ask_floppy_questions();
        open_next_output();
    }
}

void ask_names()
{
    ask_input_name();
    ask_series_name();
}
