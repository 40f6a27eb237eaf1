#include "files/checksum_list.h"

#include "core/errors.h"
#include "core/settings.h"
#include "platform/disk.h"
#include "platform/paths.h"

constexpr std::size_t DIGEST_DIGITS = 64;
// A list holds at most 1000 lines of a digest and a name of a path's
// length; anything longer is no list of ours.
static int64_t longest_list()
{
    return static_cast<int64_t>(1000 * (DIGEST_DIGITS + 4 + LONGEST_PATH));
}

std::string checksum_list_name(const std::string &base)
{
    return base + ".sha256";
}

static char hex_digit(int value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

std::string hex_digest(const std::string &digest)
{
    std::string text;
    for (unsigned char byte : digest) {
        text.push_back(hex_digit(byte >> 4));
        text.push_back(hex_digit(byte & 15));
    }
    return text;
}

// A name with a backslash or a line feed is written as sha256sum writes it:
// the line begins with a backslash and those two are escaped.
static std::string list_line(const std::string &name, const std::string &digest)
{
    std::string shown;
    for (char c : name)
        shown += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
    std::string mark = shown.size() != name.size() ? "\\" : "";
    return mark + hex_digest(digest) + "  " + shown + "\n";
}

// The digests still being made go into their lines, in order, waiting for
// them or (not `waiting`) only those already made, so that a long series
// keeps few hashes; a hash that failed ends the run as the copy's own
// failure would have.
static void settle_digests(bool waiting)
{
    std::vector<std::pair<std::size_t, PieceHash *>> &pending = run_state.pending_digests;
    while (!pending.empty() && (waiting || piece_hash_made(pending.front().second))) {
        auto [digits, hash] = pending.front();
        pending.erase(pending.begin());
        std::string digest;
        HashOutcome outcome = finish_piece_hash(hash, digest);
        if (outcome == HashOutcome::READ_FAILED)
            report_fatal_error(ERROR_READING_INPUT, shown_input_name());
        if (outcome == HashOutcome::INPUT_SHRANK)
            report_fatal_error(ERROR_READING_INPUT);
        if (outcome != HashOutcome::MADE)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        run_state.checksum_lines.replace(digits, DIGEST_DIGITS, hex_digest(digest));
    }
}

void add_checksum_line(const std::string &name, PieceHash *hash)
{
    settle_digests(false);
    std::string line = list_line(last_component(name), std::string(DIGEST_DIGITS / 2, '\0'));
    std::size_t digits = run_state.checksum_lines.size() + (line[0] == '\\' ? 1 : 0);
    run_state.pending_digests.emplace_back(digits, hash);
    run_state.checksum_lines += line;
}

int64_t checksum_list_room(const std::string &name, int64_t unit)
{
    int64_t bytes = static_cast<int64_t>(run_state.checksum_lines.size() +
                                         list_line(last_component(name), std::string(32, '\0')).size());
    return unit > 0 ? (bytes + unit - 1) / unit * unit : bytes;
}

// The whole of a small file; false when it cannot be read or is too long.
static bool read_small_file(const std::string &name, std::string &text)
{
    FileHandle file = open_for_reading(name);
    if (file == NO_FILE)
        return false;
    int64_t length = file_length(file);
    bool fits = length >= 0 && length <= longest_list();
    if (fits) {
        text.resize(static_cast<std::size_t>(length));
        fits = read_at(file, 0, reinterpret_cast<unsigned char *>(text.data()), text.size()) == length;
    }
    close_file(file);
    return fits;
}

// The list this run wrote on the disk in the drive: a disk changed at the
// pause may hold another file with the same device and inode numbers, and
// only the lines written last tell the two apart.
static bool is_own_list(const std::string &list_name, bool of_this_run, FileIdentity &own)
{
    std::string text;
    settle_digests(true);
    return of_this_run && entry_identity(list_name, own) &&
           read_small_file(list_name, text) && text == run_state.checksum_lines;
}

bool open_checksum_list(const std::string &list_name, bool of_this_run)
{
    FileIdentity own;
    if (is_own_list(list_name, of_this_run, own)) {
        run_state.list_file = reopen_own_file(list_name, own);
    } else {
        bool taken = false;
        run_state.list_file = create_new_file(list_name, &taken);
        if (taken)
            return false;
        FileIdentity created;
        if (open_file_identity(run_state.list_file, created))
            run_state.created_outputs.push_back(created);
    }
    if (run_state.list_file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, list_name);
    return true;
}

void drop_checksum_list(const std::string &list_name)
{
    close_file(run_state.list_file);
    run_state.list_file = NO_FILE;
    delete_file(list_name);
}

void write_checksum_list(const std::string &list_name)
{
    settle_digests(true);
    const std::string &lines = run_state.checksum_lines;
    FileHandle list = run_state.list_file;
    run_state.list_file = NO_FILE;
    bool written = write_all(list, reinterpret_cast<const unsigned char *>(lines.data()), lines.size());
    // With the disk pause the list must be on the disk before it is taken out.
    written = written && (!settings.pause_for_disk || flush_to_device(list));
    written = close_file(list) && written;
    if (!written)
        report_fatal_error(ERROR_WRITING_OUTPUT, list_name);
}

static bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static char to_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Undoes the escapes of a line that begins with a backslash.
static std::string unescaped(const std::string &name)
{
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size())
            plain.push_back(name[++i] == 'n' ? '\n' : name[i]);
        else
            plain.push_back(name[i]);
    }
    return plain;
}

// One line as sha256sum writes it: the digest, a blank, a blank or "*"
// (binary mode), the name; false for any other line.
static bool parse_list_line(std::string line, ListedPiece &piece)
{
    bool escaped = !line.empty() && line[0] == '\\';
    if (escaped)
        line.erase(0, 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() < DIGEST_DIGITS + 3 || line[DIGEST_DIGITS] != ' ' ||
        (line[DIGEST_DIGITS + 1] != ' ' && line[DIGEST_DIGITS + 1] != '*'))
        return false;
    piece.digest.clear();
    for (std::size_t i = 0; i < DIGEST_DIGITS; ++i) {
        if (!is_hex_digit(line[i]))
            return false;
        piece.digest.push_back(to_lower(line[i]));
    }
    piece.name = line.substr(DIGEST_DIGITS + 2);
    if (escaped)
        piece.name = unescaped(piece.name);
    return true;
}

bool read_checksum_list(const std::string &list_name, std::vector<ListedPiece> &pieces)
{
    std::string text;
    if (!read_small_file(list_name, text))
        return false;
    pieces.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ListedPiece piece;
        if (parse_list_line(text.substr(start, end - start), piece))
            pieces.push_back(piece);
        start = end + 1;
    }
    return !pieces.empty();
}
