#include "files/join_pieces.h"

#include <algorithm>

#include "core/errors.h"
#include "core/settings.h"
#include "files/input.h"
#include "files/output_series.h"
#include "files/recovery_files.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/hash.h"
#include "platform/transfer.h"
#include "split/progress.h"

// Where the kernel cannot move the bytes, or they are hashed, they pass here.
constexpr std::size_t JOIN_BUFFER_SIZE = std::size_t{128} << 10;
static unsigned char join_buffer[JOIN_BUFFER_SIZE];

void begin_join(JoinState &join)
{
    join.base = settings.in_name;
    cut_at_extension(join.base);
    join.number = series_number(settings.in_name);
}

std::string current_piece(const JoinState &join)
{
    return output_name(join.base, join.number);
}

bool open_first_piece(JoinState &join)
{
    begin_join(join);
    std::string name = current_piece(join);
    run_state.in_file = open_for_reading(name);
    join.piece_open = run_state.in_file != NO_FILE;
    if (!join.piece_open) {
        report_error(ERROR_INPUT_NOT_FOUND, name);
        settings.in_name.clear();
        return false;
    }
    // Before the output is made, so a join that cannot check leaves nothing.
    if (!read_list_beside(join) && settings.write_checksums)
        report_named_fatal_error(ERROR_NO_CHECKSUM_LIST, join_list_name(join));
    return true;
}

std::string join_list_name(const JoinState &join)
{
    return checksum_list_name(join.base);
}

bool read_list_beside(JoinState &join)
{
    std::vector<ListedPiece> list;
    if (read_checksum_list(join_list_name(join), list))
        join.list = list;
    return !join.list.empty();
}

bool open_current_piece(JoinState &join)
{
    std::string name = current_piece(join);
    FileIdentity entry;
    if (join.number > LAST_OUTPUT_NUMBER || !entry_identity(name, entry))
        return false;
    run_state.in_file = open_for_reading(name);
    if (run_state.in_file == NO_FILE)
        report_fatal_error(ERROR_READING_INPUT, name);
    // A piece on a disk the output shares could be the output itself.
    FileIdentity piece, output;
    if (open_file_identity(run_state.in_file, piece) && open_file_identity(run_state.out_file, output) &&
        piece == output)
        report_fatal_error(ERROR_READING_INPUT, name, "the output of this join");
    join.piece_open = true;
    return true;
}

bool is_piece_of_join(const JoinState &join, const std::string &name)
{
    FileIdentity entry, piece;
    if (!entry_identity(name, entry))
        return false;
    for (int64_t number = join.number;
         number <= LAST_OUTPUT_NUMBER && entry_identity(output_name(join.base, number), piece); ++number)
        if (piece == entry)
            return true;
    return false;
}

static const ListedPiece *find_listed(const JoinState &join, const std::string &name)
{
    std::string wanted = last_component(name);
    auto found = std::find_if(join.list.begin(), join.list.end(),
                              [&](const ListedPiece &piece) { return piece.name == wanted; });
    return found == join.list.end() ? nullptr : &*found;
}

bool is_listed(const JoinState &join, const std::string &name)
{
    return find_listed(join, name) != nullptr;
}

bool ends_list(const JoinState &join, const std::string &name)
{
    return !join.list.empty() && join.list.back().name == last_component(name);
}

std::string first_listed_not_joined(const JoinState &join)
{
    // The pieces listed before the first one joined were not asked for.
    std::string directory = join.base.substr(0, last_component_start(join.base));
    bool begun = false;
    for (const ListedPiece &piece : join.list) {
        bool joined = join.joined.count(piece.name) != 0;
        if (begun && !joined)
            return directory + piece.name;
        begun = begun || joined;
    }
    return "";
}

// Appends the `length` bytes of the open piece `name` to the output, in
// steps where its progress shows.
static void append_piece(const JoinState &join, const std::string &name, int64_t length, Sha256 *hash)
{
    start_progress(length);
    int64_t step = output_is_terminal() ? PROGRESS_STEP : std::max<int64_t>(length, 1);
    for (int64_t done = 0; done < length;) {
        TransferCursor cursor{run_state.in_file, done, std::min(step, length - done), run_state.out_file,
                              hash};
        int64_t moving = cursor.length;
        TransferResult result = copy_input_range(cursor, join_buffer, sizeof join_buffer);
        if (result == TransferResult::WRITE_FAILED)
            report_fatal_error(ERROR_WRITING_OUTPUT,
                               join.to_standard_output ? "standard output" : run_state.output_name);
        if (result == TransferResult::READ_FAILED)
            report_fatal_error(ERROR_READING_INPUT, name);
        // A piece cut shorter while it was read is no whole piece.
        if (result != TransferResult::DONE)
            report_fatal_error(ERROR_READING_INPUT);
        done += moving;
        note_progress(done);
    }
}

void copy_current_piece(JoinState &join)
{
    std::string name = current_piece(join);
    write_out("Reading " + name + "\n");
    const ListedPiece *listed = find_listed(join, name);
    if (settings.write_checksums && listed == nullptr)
        report_named_fatal_error(ERROR_PIECE_DAMAGED, name, recovery_hint(join.base));
    Sha256 *hash = nullptr;
    if (settings.write_checksums && (hash = start_sha256()) == nullptr)
        report_fatal_error(ERROR_READING_INPUT);
    int64_t length = file_length(run_state.in_file);
    if (length < 0)
        report_fatal_error(ERROR_READING_INPUT, name);
    append_piece(join, name, length, hash);
    if (hash != nullptr) {
        std::string digest = finish_sha256(hash);
        if (digest.empty())
            report_fatal_error(ERROR_READING_INPUT);
        if (hex_digest(digest) != listed->digest)
            report_named_fatal_error(ERROR_PIECE_DAMAGED, name, recovery_hint(join.base));
    }
    close_input();
    join.piece_open = false;
    join.joined.insert(last_component(name));
}

void note_later_piece(const JoinState &join)
{
    FileIdentity entry;
    for (int64_t number = join.number + 1; number <= LAST_OUTPUT_NUMBER; ++number)
        if (entry_identity(output_name(join.base, number), entry)) {
            report_note(current_piece(join) + " is missing, but a later piece exists: the series may be incomplete.");
            return;
        }
}
