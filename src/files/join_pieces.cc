#include "files/join_pieces.h"

#include <algorithm>

#include "core/copy_loop.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "core/settings.h"
#include "files/output_series.h"
#include "files/recovery_files.h"
#include "platform/console.h"
#include "platform/hash_beside.h"

void begin_join(JoinState &join)
{
    SeriesName series = read_series_name(settings.in_name, false);
    join.base = series.base;
    join.piece_named = series.has_extension;
    join.number = series.first_number;
}

std::string current_piece(const JoinState &join)
{
    return output_name(join.base, join.number);
}

// The number in the listed name `name` when it has the form of a piece's
// name of `series` (the series' name, a point, three digits), whatever the
// series' name in it; -1 when it has not.
static int64_t number_in_name(const std::string &series, const std::string &name)
{
    if (name.size() != series.size() + 4 || name[series.size()] != '.')
        return -1;
    int64_t number = 0;
    for (std::size_t at = series.size() + 1; at < name.size(); ++at) {
        if (name[at] < '0' || name[at] > '9')
            return -1;
        number = 10 * number + (name[at] - '0');
    }
    return number;
}

static bool names_series(const std::string &series, const std::string &name)
{
    return same_file_name(name.substr(0, series.size()), series);
}

// The number of the listed name `name` when it is a piece of the series
// (its base, a point, three digits); -1 when it is not.
static int64_t listed_number(const JoinState &join, const std::string &name)
{
    std::string series = last_component(join.base);
    int64_t number = number_in_name(series, name);
    return number >= 0 && names_series(series, name) ? number : -1;
}

static std::string line_refused(int64_t line)
{
    return "line " + std::to_string(line) + " is not a checksum line of this series";
}

// The first checksum line that names no piece of the series, or one out of
// series order; 0 for none.
static int64_t first_line_out_of_order(const JoinState &join, const ReadList &list)
{
    int64_t previous = -1;
    for (const ListedPiece &piece : list.pieces) {
        int64_t number = listed_number(join, piece.name);
        if (number < 0 || (previous >= 0 && number != number_after(previous)))
            return piece.line;
        previous = number;
    }
    return 0;
}

// Reads the list `list_name`, whose pieces must be the series' in series
// order; false when there is none. A list that cannot be used is error 18,
// about its first line that is wrong.
static bool read_series_list(const JoinState &join, const std::string &list_name, ReadList &list)
{
    if (!read_checksum_list(list_name, list))
        return false;
    int64_t out_of_order = first_line_out_of_order(join, list);
    int64_t bad = list.bad_line == 0 || (out_of_order != 0 && out_of_order < list.bad_line) ? out_of_order
                                                                                             : list.bad_line;
    if (bad != 0)
        report_unusable_list(list_name, line_refused(bad));
    return true;
}

// Looked up for every piece a join copies: the number is compared before
// the name, so the lookup costs no more than a scan of the numbers.
static const ListedPiece *listed_piece(const JoinState &join, const ReadList &list, int64_t number)
{
    std::string series = last_component(join.base);
    auto found = std::find_if(list.pieces.begin(), list.pieces.end(), [&](const ListedPiece &piece) {
        return number_in_name(series, piece.name) == number && names_series(series, piece.name);
    });
    return found == list.pieces.end() ? nullptr : &*found;
}

// The list becomes the one in force. On the first disk, or without the
// disk pause, it also says where the join begins: at its first piece.
static void take_list(JoinState &join, const std::string &list_name, const ReadList &list, bool first)
{
    join.list_name = list_name;
    join.list = list;
    if (!first)
        return;
    if (list.pieces.empty() || (join.piece_named && listed_piece(join, list, join.number) == nullptr))
        report_unusable_list(list_name, "it does not name " + current_piece(join));
    int64_t start = listed_number(join, list.pieces.front().name);
    if (start != join.number) {
        join.number = start;
        report_note("the list begins at " + current_piece(join) + ": the join starts there.");
    }
}

bool open_first_piece(JoinState &join)
{
    begin_join(join);
    ReadList list;
    std::string list_name = checksum_list_name(join.base);
    if (read_series_list(join, list_name, list)) {
        // A disk's list before the last names only the pieces so far.
        if (!list.complete)
            report_unusable_list(list_name, "it is the list of an earlier disk");
        join.list_read = true;
        take_list(join, list_name, list, true);
        for (const ListedPiece &piece : list.pieces)
            join.plan.push_back(listed_number(join, piece.name));
    } else if (settings.checksum_list) {
        report_named_fatal_error(ERROR_NO_CHECKSUM_LIST, list_name);
    }
    std::string name = current_piece(join);
    join.piece_file = open_for_reading(name);
    if (join.piece_file != NO_FILE)
        return true;
    // A listed piece that is not there is missing; one that is there but
    // cannot be opened is refused as any input is, with its reason.
    FileIdentity entry;
    if (join.list_read && !entry_identity(name, entry))
        report_named_fatal_error(ERROR_PIECE_MISSING, name, recovery_hint(join.base));
    report_error(ERROR_INPUT_NOT_FOUND, name);
    return false;
}

void plan_by_numbers(JoinState &join)
{
    FileIdentity entry;
    join.plan = {join.number};
    for (int64_t number = join.number + 1; number <= LAST_OUTPUT_NUMBER; ++number) {
        std::string name = output_name(join.base, number);
        if (!entry_identity(name, entry)) {
            // Only a piece that is not there ends the series: one that cannot
            // be looked at fails as a read of it would.
            if (!last_failure_was_no_entry())
                report_fatal_error(ERROR_READING_INPUT, name);
            return;
        }
        join.plan.push_back(number);
    }
}

// A list on a later disk that names a piece joined already must give it
// the digest it had: otherwise the disk is of another series.
static void check_against_joined(const JoinState &join, const std::string &list_name, const ReadList &list)
{
    for (const JoinPiece &piece : join.joined) {
        const ListedPiece *listed = listed_piece(join, list, piece.number);
        if (listed != nullptr && !piece.digest.empty() && listed->digest != piece.digest)
            report_unusable_list(list_name, line_refused(listed->line));
    }
}

bool read_list_on_disk(JoinState &join, bool first)
{
    ReadList list;
    std::string list_name = checksum_list_name(join.base);
    if (!read_series_list(join, list_name, list))
        return false;
    join.list_read = true;
    // A list that does not name the piece is an earlier disk's, or another
    // series': the list in force stays.
    if (first || listed_piece(join, list, join.number) != nullptr) {
        check_against_joined(join, list_name, list);
        take_list(join, list_name, list, first);
    }
    return true;
}

bool list_ends_join(const JoinState &join)
{
    return !join.list_name.empty() && join.list.complete && !join.list.pieces.empty() &&
           listed_number(join, join.list.pieces.back().name) == join.number;
}

bool is_part_of_series(const JoinState &join, const FileIdentity &identity)
{
    FileIdentity entry;
    if (entry_identity(checksum_list_name(join.base), entry) && entry == identity)
        return true;
    for (int64_t number = 0; number <= LAST_OUTPUT_NUMBER; ++number)
        if (entry_identity(output_name(join.base, number), entry) && entry == identity)
            return true;
    return false;
}

// The name the output goes by in messages.
static std::string output_shown(const JoinState &join)
{
    return join.to_standard_output ? "standard output" : settings.out_name;
}

bool open_current_piece(JoinState &join)
{
    std::string name = current_piece(join);
    FileIdentity entry;
    if (!entry_identity(name, entry))
        return false;
    join.piece_file = open_for_reading(name);
    if (join.piece_file == NO_FILE) {
        check_joined_pieces(join);
        report_fatal_error(ERROR_READING_INPUT, name);
    }
    // A piece on a disk the output shares could be the output itself.
    FileIdentity piece, output;
    if (open_file_identity(join.piece_file, piece) && open_file_identity(join.output.file, output) &&
        piece == output) {
        check_joined_pieces(join);
        report_fatal_error(ERROR_WRITING_OUTPUT, output_shown(join), "the output is part of the series");
    }
    return true;
}

// Appends the `length` bytes of the open piece `name` to the output through
// the copy loop, which hands them to `hash` where there is one.
static void append_piece(JoinState &join, const std::string &name, int64_t length, PieceHash *hash)
{
    PieceProgress piece = start_progress(length);
    TransferCursor cursor{join.piece_file, 0, length, join.output.file};
    cursor.output_system = &join.output_system;
    TransferResult result = copy_stretch(cursor, InputKind::FILE_BY_POSITION, hash, piece);
    if (result != TransferResult::DONE)
        check_joined_pieces(join);
    if (result == TransferResult::WRITE_FAILED)
        report_fatal_error(ERROR_WRITING_OUTPUT, output_shown(join));
    if (result == TransferResult::READ_FAILED)
        report_fatal_error(ERROR_READING_INPUT, name);
    // A piece cut shorter while it was read is no whole piece.
    if (result != TransferResult::DONE)
        report_fatal_error(ERROR_READING_INPUT);
}

// The digest of a piece, made beside its copy, must be the listed one. A
// read of the piece that failed there is the piece's failure, as it would
// have been in the copy.
static void check_piece_digest(const JoinState &join, const UncheckedPiece &piece)
{
    std::string digest;
    HashOutcome outcome = finish_piece_hash(piece.hash, digest);
    if (outcome == HashOutcome::READ_FAILED)
        report_fatal_error(ERROR_READING_INPUT, piece.name);
    if (outcome != HashOutcome::MADE)
        report_fatal_error(ERROR_READING_INPUT);
    if (hex_digest(digest) != piece.digest)
        report_named_fatal_error(ERROR_PIECE_DAMAGED, piece.name, recovery_hint(join.base));
    close_file(piece.file);
}

// Checks the pieces copied, in order, all but the last `kept`, waiting for
// their digests.
static void check_pieces_before(JoinState &join, std::size_t kept)
{
    while (join.unchecked.size() > kept) {
        UncheckedPiece piece = join.unchecked.front();
        join.unchecked.erase(join.unchecked.begin());
        check_piece_digest(join, piece);
    }
}

void check_joined_pieces(JoinState &join)
{
    check_pieces_before(join, 0);
}

void copy_current_piece(JoinState &join)
{
    std::string name = current_piece(join);
    write_out("Reading " + name + "\n");
    const ListedPiece *listed = listed_piece(join, join.list, join.number);
    // What fails from here on is said after the verdicts on the pieces before.
    if (settings.checksum_list && listed == nullptr) {
        check_joined_pieces(join);
        report_named_fatal_error(ERROR_PIECE_DAMAGED, name, recovery_hint(join.base));
    }
    PieceHash *hash = nullptr;
    if (settings.checksum_list && (hash = start_piece_hash()) == nullptr) {
        check_joined_pieces(join);
        report_fatal_error(ERROR_READING_INPUT);
    }
    int64_t length = file_length(join.piece_file);
    if (length < 0) {
        check_joined_pieces(join);
        report_fatal_error(ERROR_READING_INPUT, name);
    }
    append_piece(join, name, length, hash);
    if (hash != nullptr) {
        // A piece on the hashing threads stays open and gets its verdict
        // after the next piece's copy, which goes on beside its hash; not
        // under the disk pause, whose next disk takes this one's place.
        close_piece_hash(hash);
        join.unchecked.push_back(UncheckedPiece{name, join.piece_file, hash, listed->digest});
        check_pieces_before(join, piece_hash_queued(hash) && !settings.pause_for_disk ? 1 : 0);
    } else {
        close_file(join.piece_file);
    }
    join.piece_file = NO_FILE;
    join.joined.push_back(JoinPiece{join.number, listed != nullptr ? listed->digest : ""});
    join.bytes_joined += length;
}

// Without a list, after a join that stopped at a missing piece: a note when
// a piece with a higher number exists, since the series may be incomplete.
static void note_later_piece(const JoinState &join)
{
    FileIdentity entry;
    int64_t missing = join.number + 1;
    for (int64_t number = missing + 1; number <= LAST_OUTPUT_NUMBER; ++number)
        if (entry_identity(output_name(join.base, number), entry)) {
            report_note(output_name(join.base, missing) +
                        " is missing, but a later piece exists: the series may be incomplete.");
            return;
        }
}

// After the list's last piece: a piece with the next number is not the
// series', though joining every BASE.nnn would take it in.
static void note_piece_after_list(const JoinState &join)
{
    std::string next = output_name(join.base, number_after(join.number));
    FileIdentity entry, output;
    if (entry_identity(next, entry) && !(open_file_identity(join.output.file, output) && entry == output))
        report_note(next + " is not in " + join.list_name + ": it is not joined.");
}

void finish_join(JoinState &join)
{
    check_joined_pieces(join);
    if (join.list_name.empty()) {
        if (!settings.pause_for_disk)
            note_later_piece(join);
        return;
    }
    if (join.list.bytes >= 0 && join.bytes_joined != join.list.bytes)
        report_wrong_total(join.bytes_joined, join.list_name, join.list.bytes);
    note_piece_after_list(join);
}
