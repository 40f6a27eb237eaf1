#include "run/flow.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/series_numbers.h"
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
#include "recovery/packets.h"
#include "platform/console.h"
#include "run/join.h"
#include "split/engine.h"
#include "split/plan.h"

// Returns what came of the first output, when one was tried.
static std::optional<OutputOpening> open_named_files(OpenInput &input, OutputSeries &series, ChecksumList &list)
{
    if (settings.in_name.empty())
        return std::nullopt;
    std::string typed = settings.in_name;
    if (!open_input(input))
        hint_slash_for_dash(typed);
    // No output is opened, nor a file of its name offered for deletion,
    // before the input is known: a mistyped input name must cost nothing.
    if (settings.out_name.empty() || input.file == NO_FILE)
        return std::nullopt;
    begin_series(series);
    return open_next_output(input, series, list);
}

static void check_batch_settings(const OpenInput &input, const std::optional<OutputOpening> &first)
{
    if (settings.file_count == 0 && settings.max_size == 0 && !settings.fit_to_disk)
        report_error(ERROR_NO_LIMIT_IN_BATCH);
    if (input.file == NO_FILE || !first || first->outcome != OutputOutcome::OPENED)
        report_error(ERROR_NAMES_IN_BATCH);
    if (errors_reported() != 0)
        report_fatal_error(ERROR_USAGE);
}

SplitPlan settle_limits(const OpenInput &input, const OutputSeries &series, const OutputOpening &first)
{
    // Under fit-to-disk the first disk's free space is the size the plan counts with.
    int64_t size = settings.fit_to_disk ? first.room : settings.max_size;
    if (size == 0 && settings.file_count == 0) {
        ask_limit();
        size = settings.max_size;
    }
    int64_t length = measure_input(input);
    // A number of files needs a length (a stream has none until its end),
    // and every output a number of its own. The first output is named
    // already.
    int64_t first_number = series.next_number - 1;
    SplitPlan plan;
    ErrorCode refusal;
    while (!plan_split(size, settings.file_count, length, first_number, plan, refusal)) {
        report_error(refusal);
        // A point in the series starts its numbering: backup.2027-01-04 begins at 2027.
        if (refusal == ERROR_PAST_LAST_NUMBER)
            report_reason(settings.out_name,
                          past_last_number_reason(outputs_needed(size, settings.file_count, length), first_number));
        if (settings.batch)
            report_fatal_error(ERROR_USAGE);
        ask_limit();
        size = settings.max_size;
    }
    return plan;
}

// A closed output's line goes into the checksum list once its digest is
// made, at the latest when the next output closes, so the list stays true
// if the run ends here and the copy does not wait for the hash. Under the
// disk pause the list goes onto the disk whole, before the user takes the
// disk out.
static void list_closed_output(OutputSeries &series, ChecksumList &list, const SplitState &split, bool last)
{
    if (!settings.checksum_list)
        return;
    add_checksum_line(list, series.current.name, split.piece_hash, split.piece_length);
    if (list.file == NO_FILE)
        return;
    std::string name = checksum_list_name(series.base);
    if (last || settings.pause_for_disk)
        finish_checksum_list(list, series.created.identities, name, last);
    else
        update_checksum_list(list, series.created.identities, name);
}

// A split of a file by size alone makes pieces that can be foretold: every
// one the size but the last, which takes the rest.
static bool pieces_foretold(const SplitPlan &plan)
{
    return !settings.input_is_stream && !settings.fit_to_disk && !settings.cut_at_line && !settings.cut_at_page &&
           !settings.stop_at_eof && !settings.strip_trailing_dups && plan.piece_size != UNLIMITED_SIZE;
}

// The recovery slices are summed up as the pieces are written, in memory
// as large as the longest piece may be: when the pieces can be foretold,
// and for one slice a piece of /R1, which needs no order. False when they
// are made afterwards.
static bool start_feed(RecoveryFeed &feed, const OpenInput &input, const OutputSeries &series,
                       const SplitPlan &plan)
{
    if (settings.recovery_count == 1 && recovery_slices_a_piece() == 1) {
        int64_t expected = plan.piece_size;
        if (plan.length != UNKNOWN_LENGTH && plan.length < expected)
            expected = plan.length;
        feed = start_recovery_feed(settings.recovery_memory, expected);
        return true;
    }
    if (settings.recovery_count == 0 || !pieces_foretold(plan) || plan.length <= 0)
        return false;
    std::vector<ForetoldPiece> foretold =
        foretell_pieces(input.file, plan.length, plan.piece_size, series.base, series.next_number - 1);
    return start_foretold_feed(feed, static_cast<uint32_t>(settings.recovery_count), recovery_slices_a_piece(),
                               settings.recovery_memory, foretold);
}

// A piece about to be closed: where it lies in the input, for the recovery
// files under the disk pause, and the feed has seen it whole.
static void note_piece(const OpenOutput &output, SplitState &split, std::vector<PieceSource> &pieces)
{
    if (settings.recovery_count == 0)
        return;
    pieces.push_back(PieceSource{output.name, NO_FILE, split.piece_start, split.input.piece.written});
    if (split.input.piece_feed != nullptr)
        finish_fed_piece(*split.input.piece_feed, output.name);
}

// Under the disk pause the pieces are on the disks taken out: they are
// read again from the input, where they came from.
static std::vector<PieceSource> pieces_to_read(const OpenInput &input, const std::string &base,
                                               std::vector<PieceSource> pieces)
{
    if (!settings.pause_for_disk) {
        std::vector<std::string> names(pieces.size());
        std::transform(pieces.begin(), pieces.end(), names.begin(),
                       [](const PieceSource &piece) { return piece.name; });
        return open_written_pieces(names);
    }
    if (settings.input_is_stream)
        refuse_recovery_from_stream(base);
    for (PieceSource &piece : pieces)
        piece.file = input.file;
    return pieces;
}

// With /R: the recovery files come after the last piece, made from the
// pieces of the series as it ends: from what the feed summed up when it
// could keep it, otherwise from the pieces read again.
static void write_recovery(const OpenInput &input, OutputSeries &series, ChecksumList &list,
                           const std::vector<PieceSource> &pieces, RecoveryFeed &feed, bool fed)
{
    if (settings.recovery_count == 0)
        return;
    const std::string &base = series.base;
    RecoveryOpener open_recovery = [&](std::string &name, int64_t size) {
        return open_recovery_output(series, list, input.file, name, size);
    };
    // Under the disk pause the names come round again after 999; a PAR2
    // set names each of its files once.
    std::vector<std::string> names(pieces.size());
    std::transform(pieces.begin(), pieces.end(), names.begin(),
                   [](const PieceSource &piece) { return last_component(piece.name); });
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        report_fatal_error(ERROR_WRITING_OUTPUT, index_file_name(base), names_came_round_reason());
    bool written = false;
    if (fed && feed_holds_slices(feed)) {
        written = write_fed_recovery_files(base, feed, open_recovery);
    } else {
        std::vector<PieceSource> sources = pieces_to_read(input, base, pieces);
        written = write_recovery_files(base, sources, settings.recovery_count, recovery_slices_a_piece(),
                                       settings.recovery_memory, open_recovery, settings.pause_for_disk,
                                       settings.fit_to_disk);
        for (const PieceSource &source : sources)
            if (source.file != input.file)
                close_file(source.file);
    }
    // The hashes the feed made for pieces it did not sum up go too.
    clear_recovery_feed(feed);
    if (!written)
        report_note("the pieces hold no bytes: no recovery files are written.");
}

void split_into_series(OpenInput &input, OutputSeries &series, ChecksumList &list, const SplitPlan &plan)
{
    SplitState split = start_split(input.file, input.start, plan);
    RecoveryFeed feed;
    split.input.piece_feed = start_feed(feed, input, series, plan) ? &feed : nullptr;
    announce_output(series.current);
    // The first output takes the plan's size; under fit-to-disk each later
    // one what its disk holds.
    int64_t allowance = plan.piece_size;
    std::vector<PieceSource> pieces;
    while (copy_piece(split, allowance, series.current.file, series.current.name)) {
        note_piece(series.current, split, pieces);
        close_output(series.current);
        list_closed_output(series, list, split, false);
        OutputOpening opening = open_next_output(input, series, list);
        // A name taken in batch mode: the run cannot go on past it.
        if (opening.outcome == OutputOutcome::TAKEN)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        if (opening.outcome == OutputOutcome::DECLINED) {
            // A new series name: the recovery files cover the new series.
            pieces.clear();
            clear_recovery_feed(feed);
            opening = ask_series_name(input, series, list);
        }
        announce_output(series.current);
        allowance = settings.fit_to_disk ? opening.room : plan.piece_size;
    }
    finish_split(split);
    note_piece(series.current, split, pieces);
    close_output(series.current);
    list_closed_output(series, list, split, true);
    write_recovery(input, series, list, pieces, feed, split.input.piece_feed != nullptr);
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
    forget_reported_errors();
    CommandLine line = read_command_line(count, arguments);
    if (joins_to_standard_output(line))
        send_texts_to_errors();
    write_out(std::string("SPLYNT Ver. ") + SPLYNT_VERSION + "\n\n");
    take_command_line(line);
    read_recovery_memory();
    read_recovery_slices();
    if (settings.join) {
        join_series();
        return check_standard_output();
    }
    OpenInput input;
    OutputSeries series;
    ChecksumList list;
    std::optional<OutputOpening> first = open_named_files(input, series, list);
    if (settings.batch)
        check_batch_settings(input, first);
    else
        first = ask_names(input, series, list, first);
    SplitPlan plan = settle_limits(input, series, *first);
    if (!settings.batch && settings.options_given == 0)
        ask_finishing(plan);
    split_into_series(input, series, list, plan);
    // While the input is open it can be told apart from a stale piece.
    note_stale_piece(series, input.file);
    close_input(input);
    return check_standard_output();
}
