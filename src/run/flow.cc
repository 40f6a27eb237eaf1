#include "run/flow.h"

#include <string>

#include "core/errors.h"
#include "core/settings.h"
#include "core/version.h"
#include "dialogue/command_line.h"
#include "dialogue/names.h"
#include "dialogue/next_output.h"
#include "dialogue/questions.h"
#include "files/checksum_list.h"
#include "files/input.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "run/join.h"
#include "split/engine.h"
#include "split/plan.h"

static void open_named_files()
{
    if (settings.in_name.empty())
        return;
    std::string typed = settings.in_name;
    open_input();
    if (run_state.in_file == NO_FILE)
        hint_slash_for_dash(typed);
    // No output is opened, nor a file of its name offered for deletion,
    // before the input is known: a mistyped input name must cost nothing.
    if (!settings.out_name.empty() && run_state.in_file != NO_FILE) {
        begin_series();
        open_next_output();
    }
}

static void check_batch_settings()
{
    if (settings.file_count == 0 && settings.max_size == 0 && !settings.fit_to_disk)
        report_error(ERROR_NO_LIMIT_IN_BATCH);
    if (run_state.in_file == NO_FILE || run_state.out_file == NO_FILE)
        report_error(ERROR_NAMES_IN_BATCH);
    if (run_state.error_count != 0)
        report_fatal_error(ERROR_USAGE);
}

int64_t settle_limits()
{
    // Under fit-to-disk the first disk's free space is the size the plan counts with.
    if (settings.fit_to_disk)
        settings.max_size = run_state.free_space;
    if (settings.max_size == 0 && settings.file_count == 0)
        ask_limit();
    int64_t length = measure_input();
    // A number of files needs a length (a stream has none until its end),
    // and every output a number of its own.
    ErrorCode refusal;
    while (!plan_split(length, refusal)) {
        report_error(refusal);
        // A point in the series starts its numbering: backup.2027-01-04 begins at 2027.
        if (refusal == ERROR_PAST_LAST_NUMBER)
            report_reason(settings.out_name, std::to_string(outputs_needed(length)) + " pieces from number " +
                                                 std::to_string(run_state.next_number - 1) +
                                                 " would run past 999");
        if (settings.batch)
            report_fatal_error(ERROR_USAGE);
        settings.file_count = 0;
        settings.max_size = 0;
        ask_limit();
    }
    return length;
}

// A closed output's line goes into the checksum list at once, so the list
// stays true if the run ends here; under the disk pause the list goes onto
// the disk too, before the user takes the disk out.
static void list_closed_output(const SplitState &split, bool last)
{
    if (!settings.write_checksums)
        return;
    add_checksum_line(run_state.output_name, split.piece_hash, split.piece_length);
    if (run_state.list_file == NO_FILE)
        return;
    std::string list = checksum_list_name(run_state.series_base);
    if (last || settings.pause_for_disk)
        finish_checksum_list(list, last);
    else
        update_checksum_list(list, false);
}

void split_into_series(int64_t length)
{
    SplitState split = start_split(length);
    announce_output();
    // The first output takes the plan's size; under fit-to-disk each later
    // one what its disk holds.
    int64_t allowance = settings.max_size;
    while (copy_piece(split, allowance)) {
        close_output();
        list_closed_output(split, false);
        if (!open_next_output())
            ask_series_name();
        announce_output();
        allowance = settings.fit_to_disk ? run_state.free_space : settings.max_size;
    }
    finish_split(split);
    close_output();
    list_closed_output(split, true);
}

// A completed run whose text did not all reach standard output ends with
// status 1: a script must not take the lost lines for success.
static int check_standard_output()
{
    std::string failure = standard_output_failure();
    if (failure.empty())
        return 0;
    report_output_failure(failure);
    return 1;
}

int run_program(int count, const char *const *arguments)
{
    if (answer_help_or_version(count, arguments))
        return check_standard_output();
    clear_settings();
    if (joins_to_standard_output(count, arguments))
        send_texts_to_errors();
    write_out(std::string("SPLYNT Ver. ") + SPLYNT_VERSION + "\n\n");
    parse_command_line(count, arguments);
    if (settings.join) {
        join_series();
        return check_standard_output();
    }
    open_named_files();
    if (settings.batch)
        check_batch_settings();
    else
        ask_names();
    int64_t length = settle_limits();
    if (!settings.batch && settings.options_given == 0)
        ask_finishing();
    split_into_series(length);
    // While the input is open it can be told apart from a stale piece.
    note_stale_piece();
    close_input();
    return check_standard_output();
}
