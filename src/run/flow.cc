#include "run/flow.h"

#include <algorithm>
#include <string>
#include <vector>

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
#include "files/recovery_files.h"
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

// A closed output's line goes into the checksum list once its digest is
// made, at the latest when the next output closes, so the list stays true
// if the run ends here and the copy does not wait for the hash. Under the
// disk pause the list goes onto the disk whole, before the user takes the
// disk out.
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
        update_checksum_list(list);
}

// A split of a file by size alone makes pieces that can be foretold: every
// one the size but the last, which takes the rest.
static bool pieces_foretold()
{
    return !settings.input_is_stream && !settings.fit_to_disk && !settings.cut_at_line && !settings.cut_at_page &&
           !settings.stop_at_eof && !settings.strip_trailing_dups && settings.max_size != UNLIMITED_SIZE;
}

// The recovery slices are summed up as the pieces are written, in memory
// as large as the longest piece may be: one slice always, more when the
// pieces can be foretold. False when they are made afterwards.
static bool start_feed(RecoveryFeed &feed, int64_t length)
{
    if (settings.recovery_count == 1) {
        int64_t expected = settings.max_size;
        if (length != UNKNOWN_LENGTH && length < expected)
            expected = length;
        feed = start_recovery_feed(settings.recovery_memory, expected);
        return true;
    }
    if (settings.recovery_count == 0 || !pieces_foretold() || length <= 0)
        return false;
    std::vector<ForetoldPiece> foretold = foretell_pieces(run_state.in_file, length, settings.max_size,
                                                          run_state.series_base, run_state.next_number - 1);
    return start_foretold_feed(feed, static_cast<uint32_t>(settings.recovery_count), settings.recovery_memory,
                               foretold);
}

// A piece about to be closed: where it lies in the input, for the recovery
// files under the disk pause, and the feed has seen it whole.
static void note_piece(SplitState &split, std::vector<PieceSource> &pieces)
{
    if (settings.recovery_count == 0)
        return;
    pieces.push_back(PieceSource{run_state.output_name, NO_FILE, split.piece_start,
                                 split.input.piece_written});
    if (split.input.piece_feed != nullptr && !finish_fed_piece(*split.input.piece_feed, run_state.output_name))
        report_fatal_error(ERROR_WRITING_OUTPUT);
}

// Under the disk pause the pieces are on the disks taken out: they are
// read again from the input, where they came from.
static std::vector<PieceSource> pieces_to_read(std::vector<PieceSource> pieces)
{
    if (!settings.pause_for_disk) {
        std::vector<std::string> names(pieces.size());
        std::transform(pieces.begin(), pieces.end(), names.begin(),
                       [](const PieceSource &piece) { return piece.name; });
        return open_written_pieces(names);
    }
    if (settings.input_is_stream)
        refuse_recovery_from_stream(run_state.series_base);
    for (PieceSource &piece : pieces)
        piece.file = run_state.in_file;
    return pieces;
}

// With /R: the recovery files come after the last piece, made from the
// pieces of the series as it ends: from what the feed summed up when it
// could keep it, otherwise from the pieces read again.
static void write_recovery(const std::vector<PieceSource> &pieces, RecoveryFeed &feed, bool fed)
{
    if (settings.recovery_count == 0)
        return;
    // Under the disk pause the names come round again after 999; a PAR2
    // set names each of its files once.
    std::vector<std::string> names(pieces.size());
    std::transform(pieces.begin(), pieces.end(), names.begin(),
                   [](const PieceSource &piece) { return last_component(piece.name); });
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        report_fatal_error(ERROR_WRITING_OUTPUT, recovery_file_names(run_state.series_base, 1)[0],
                           "the pieces' names come round again past 999, and the recovery files name each "
                           "piece once");
    bool written = false;
    if (fed && feed_holds_slices(feed)) {
        written = write_fed_recovery_files(run_state.series_base, feed, open_recovery_output);
    } else {
        std::vector<PieceSource> sources = pieces_to_read(pieces);
        written = write_recovery_files(run_state.series_base, sources, settings.recovery_count,
                                       settings.recovery_memory, open_recovery_output, settings.pause_for_disk);
        for (const PieceSource &source : sources)
            if (source.file != run_state.in_file)
                close_file(source.file);
    }
    // The hashes the feed made for pieces it did not sum up go too.
    clear_recovery_feed(feed);
    if (!written)
        report_note("the pieces hold no bytes: no recovery files are written.");
}

void split_into_series(int64_t length)
{
    SplitState split = start_split(length);
    RecoveryFeed feed;
    split.input.piece_feed = start_feed(feed, length) ? &feed : nullptr;
    announce_output();
    // The first output takes the plan's size; under fit-to-disk each later
    // one what its disk holds.
    int64_t allowance = settings.max_size;
    std::vector<PieceSource> pieces;
    while (copy_piece(split, allowance)) {
        note_piece(split, pieces);
        close_output();
        list_closed_output(split, false);
        if (!open_next_output()) {
            // A new series name: the recovery files cover the new series.
            pieces.clear();
            clear_recovery_feed(feed);
            ask_series_name();
        }
        announce_output();
        allowance = settings.fit_to_disk ? run_state.free_space : settings.max_size;
    }
    finish_split(split);
    note_piece(split, pieces);
    close_output();
    list_closed_output(split, true);
    write_recovery(pieces, feed, split.input.piece_feed != nullptr);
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
    read_recovery_memory();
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
