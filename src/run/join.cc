#include "run/join.h"

#include <optional>

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/disk_pause.h"
#include "dialogue/join_names.h"
#include "dialogue/prompts.h"
#include "files/join_pieces.h"
#include "files/output_series.h"
#include "files/recovery_files.h"
#include "platform/disk.h"

// The letters that shape pieces mean nothing to a join.
static bool split_options_given()
{
    return settings.max_size != 0 || settings.file_count != 0 || settings.cut_at_line ||
           settings.cut_at_page || settings.stop_at_eof || settings.strip_trailing_dups ||
           settings.recovery_count != 0;
}

// Names from the command line. As for a split, the output waits until the
// first piece is open; under the disk pause that piece is opened after it.
// Returns what came of the output, when it was tried.
static std::optional<OutputOutcome> open_join_names(JoinState &join)
{
    if (settings.in_name.empty())
        return std::nullopt;
    if (settings.pause_for_disk)
        begin_join(join);
    else if (!open_first_piece(join))
        return std::nullopt;
    if (settings.out_name.empty())
        return std::nullopt;
    return create_join_output(join, true);
}

static void check_join_batch(const JoinState &join, std::optional<OutputOutcome> output)
{
    bool input_ready = settings.pause_for_disk ? !settings.in_name.empty() : join.piece_file != NO_FILE;
    if (!input_ready || output != OutputOutcome::OPENED)
        report_error(ERROR_NAMES_IN_BATCH);
    if (errors_reported() != 0)
        report_fatal_error(ERROR_USAGE);
}

// Without the disk pause: the plan's pieces, each of which must be there.
static void join_planned_pieces(JoinState &join)
{
    if (join.list_name.empty())
        plan_by_numbers(join);
    for (int64_t number : join.plan) {
        join.number = number;
        if (join.piece_file == NO_FILE && !open_current_piece(join))
            report_named_fatal_error(ERROR_PIECE_MISSING, current_piece(join), recovery_hint(join.base));
        copy_current_piece(join);
    }
}

// The disk that holds the first piece is changed at every pause: an output
// on it would be taken out with it. Asked after the first disk is in, by
// the output's directory as well as its open file, which may be on the
// stick that was taken out.
static void check_output_off_the_disk(const JoinState &join, const std::string &first_piece)
{
    FileIdentity output, directory, disk;
    if (join.to_null_device || !entry_identity(directory_of(first_piece), disk))
        return;
    bool on_disk = open_file_identity(join.output.file, output) && output.device == disk.device;
    on_disk = on_disk || (!join.to_standard_output && entry_identity(directory_of(settings.out_name), directory) &&
                          directory.device == disk.device);
    if (on_disk)
        report_fatal_error(ERROR_WRITING_OUTPUT, join.to_standard_output ? "standard output" : settings.out_name,
                           "the output is on the disk that is changed at each pause");
}

// A piece that is not on the disk in the drive: once a list was read the
// series goes on, and the prompt comes again; without one the user says
// whether the piece joined last ended it. True when the join is over.
static bool piece_not_on_disk(const JoinState &join, bool first)
{
    std::string name = current_piece(join);
    if (join.list_read) {
        // A drive alone is named as its root folder: E:\, never E::.
        std::string directory = directory_of(name);
        if (directory.back() == ':')
            directory += directory_separator();
        report_reason(directory, last_component(name) + " is not on this disk");
        return false;
    }
    if (first)
        report_named_fatal_error(ERROR_PIECE_MISSING, name, recovery_hint(join.base));
    return ask_yes_no("Is " + output_name(join.base, join.joined.back().number) + " the last piece?");
}

// Under the disk pause each piece comes after its disk, with the list that
// disk holds, until the last piece of a complete list or the user's word.
// Between pieces, a join that no list has told of its end keeps what it
// joined when the run is abandoned: that may be the whole series.
static void join_disk_by_disk(JoinState &join)
{
    for (bool first = true;;) {
        if (!join.list_read && !first)
            keep_last_output_on_failure();
        pause_until_disk_in_place(join.base, join.number, first, join.disk, nullptr);
        if (first)
            check_output_off_the_disk(join, current_piece(join));
        bool listed = read_list_on_disk(join, first);
        if (first && settings.checksum_list && !listed)
            report_named_fatal_error(ERROR_NO_CHECKSUM_LIST, checksum_list_name(join.base));
        if (!open_current_piece(join)) {
            if (piece_not_on_disk(join, first))
                return;
            continue;
        }
        discard_last_output_on_failure();
        copy_current_piece(join);
        if (list_ends_join(join))
            return;
        join.number = number_after(join.number);
        first = false;
    }
}

void join_series()
{
    if (split_options_given())
        report_error(ERROR_NOT_FOR_JOIN);
    JoinState join;
    std::optional<OutputOutcome> output = open_join_names(join);
    if (settings.batch)
        check_join_batch(join, output);
    else
        ask_join_names(join, output == OutputOutcome::DECLINED);
    if (settings.pause_for_disk)
        join_disk_by_disk(join);
    else
        join_planned_pieces(join);
    finish_join(join);
    close_output(join.output);
    if (join.piece_file != NO_FILE)
        close_file(join.piece_file);
}
