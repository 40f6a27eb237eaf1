#include "run/join.h"

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/disk_pause.h"
#include "dialogue/join_names.h"
#include "files/input.h"
#include "files/join_pieces.h"
#include "files/output_series.h"
#include "files/recovery_files.h"

// The letters that shape pieces mean nothing to a join.
static bool split_options_given()
{
    return settings.max_size != 0 || settings.file_count != 0 || settings.cut_at_line ||
           settings.cut_at_page || settings.stop_at_eof || settings.strip_trailing_dups ||
           settings.recovery_count != 0;
}

// Names from the command line. As for a split, the output waits until the
// first piece is open; under the disk pause that piece is opened after it.
static void open_join_names(JoinState &join)
{
    if (settings.in_name.empty())
        return;
    if (settings.pause_for_disk)
        begin_join(join);
    else if (!open_first_piece(join))
        return;
    if (!settings.out_name.empty())
        create_join_output(join, true);
}

static void check_join_batch(const JoinState &join)
{
    bool input_ready = settings.pause_for_disk ? !settings.in_name.empty() : join.piece_open;
    if (!input_ready || run_state.out_file == NO_FILE)
        report_error(ERROR_NAMES_IN_BATCH);
    if (run_state.error_count != 0)
        report_fatal_error(ERROR_USAGE);
}

// Under the disk pause each piece comes after its disk, with the list that
// disk holds; the first missing piece the lists do not name ends the join.
static bool open_next_piece(JoinState &join, bool first)
{
    if (settings.pause_for_disk) {
        pause_until_disk_in_place(join.base, join.number, first);
        bool listed = read_list_beside(join);
        if (first && settings.write_checksums && !listed)
            report_named_fatal_error(ERROR_NO_CHECKSUM_LIST, join_list_name(join));
    }
    std::string name = current_piece(join);
    if (join.piece_open || open_current_piece(join))
        return true;
    if (first || is_listed(join, name))
        report_named_fatal_error(ERROR_PIECE_MISSING, name, recovery_hint(join.base));
    return false;
}

// The pieces in number order: until the list's last one, or, without a
// list, until a number is missing.
static void join_pieces(JoinState &join)
{
    for (bool first = true;; first = false, ++join.number) {
        std::string name = current_piece(join);
        if (!open_next_piece(join, first))
            break;
        copy_current_piece(join);
        if (!settings.pause_for_disk && ends_list(join, name))
            return;
    }
    std::string unjoined = first_listed_not_joined(join);
    if (!unjoined.empty())
        report_named_fatal_error(ERROR_PIECE_MISSING, unjoined, recovery_hint(join.base));
    if (!settings.pause_for_disk && join.list.empty())
        note_later_piece(join);
}

void join_series()
{
    // "-" names a piece like any other name, and a join has no disk to fit.
    settings.input_is_stream = false;
    settings.fit_to_disk = false;
    if (split_options_given())
        report_error(ERROR_NOT_FOR_JOIN);
    JoinState join;
    open_join_names(join);
    if (settings.batch)
        check_join_batch(join);
    else
        ask_join_names(join);
    join_pieces(join);
    close_output();
    close_input();
}
