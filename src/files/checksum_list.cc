#include "files/checksum_list.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <string_view>

#include "core/errors.h"
#include "core/series_numbers.h"
#include "core/settings.h"
#include "platform/disk.h"
#include "platform/hash_beside.h"
#include "platform/paths.h"

constexpr std::size_t DIGEST_DIGITS = 64;
// How a list's last line begins: it names every output of a finished
// split, or those of a split still going, interrupted or failed.
constexpr char COMPLETE_MARK[] = "# complete: ";
constexpr char SO_FAR_MARK[] = "# so far: ";
// A list holds at most a line for each number, of a digest and a name of a
// path's length; anything longer is no list of ours.
static int64_t longest_list()
{
    return (LAST_OUTPUT_NUMBER + 1) * static_cast<int64_t>(DIGEST_DIGITS + 4 + LONGEST_PATH);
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

// A listed digest, 64 hexadecimal digits, as its 32 bytes.
static std::string digest_bytes(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void carry_on_checksum_list(ChecksumList &list, const ReadList &read, int64_t bytes)
{
    list.lines.clear();
    for (const ListedPiece &piece : read.pieces)
        list.lines += list_line(piece.name, digest_bytes(piece.digest));
    list.listed_count = static_cast<int64_t>(read.pieces.size());
    list.listed_bytes = bytes;
    list.carried_lines = list.lines;
    list.written_lines = 0;
}

// The digests still being made go into their lines, in order: waiting for
// each while more than `unwaited` are left, then taking those already made,
// so that a long series keeps few hashes; a hash that failed ends the run
// as the copy's own failure would have.
static void settle_digests(ChecksumList &list, std::size_t unwaited)
{
    std::vector<PendingDigest> &pending = list.pending_digests;
    while (!pending.empty() && (pending.size() > unwaited || piece_hash_made(pending.front().hash))) {
        auto [digits, hash, length] = pending.front();
        pending.erase(pending.begin());
        std::string digest;
        HashOutcome outcome = finish_piece_hash(hash, digest);
        if (outcome == HashOutcome::READ_FAILED)
            report_fatal_error(ERROR_READING_INPUT, shown_input_name());
        if (outcome == HashOutcome::INPUT_SHRANK)
            report_fatal_error(ERROR_READING_INPUT);
        if (outcome != HashOutcome::MADE)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        list.lines.replace(digits, DIGEST_DIGITS, hex_digest(digest));
    }
}

void add_checksum_line(ChecksumList &list, const std::string &name, PieceHash *hash, int64_t length)
{
    settle_digests(list, SIZE_MAX);
    std::string line = list_line(last_component(name), std::string(DIGEST_DIGITS / 2, '\0'));
    std::size_t digits = list.lines.size() + (line[0] == '\\' ? 1 : 0);
    list.pending_digests.push_back(PendingDigest{digits, hash, length});
    list.lines += line;
    ++list.listed_count;
    list.listed_bytes += length;
}

// The last line, a comment sha256sum skips: whether the lines above it
// are the whole series, and what they add up to.
static std::string end_line(bool complete, int64_t count, int64_t bytes)
{
    return std::string(complete ? COMPLETE_MARK : SO_FAR_MARK) + std::to_string(count) + " pieces, " +
           std::to_string(bytes) + " bytes\n";
}

// A text for the list: its lines up to `lines_end`, every one with its
// digest, then `last`.
struct ListText {
    std::size_t lines_end = 0;
    std::string last;
};

// The list as it stands: every line with its digest, then its last line.
static ListText list_text(ChecksumList &list, bool complete)
{
    settle_digests(list, 0);
    return ListText{list.lines.size(), end_line(complete, list.listed_count, list.listed_bytes)};
}

// The list of every line but the last, once their digests are made, and
// the last line too if its digest is made, and (`named`) how many pieces it
// names: the last piece is hashed while the copy goes on, and comes in at
// the next rewrite.
static ListText digested_list_text(ChecksumList &list, int64_t &named)
{
    settle_digests(list, 1);
    const std::vector<PendingDigest> &pending = list.pending_digests;
    std::size_t end = list.lines.size();
    named = list.listed_count;
    int64_t bytes = list.listed_bytes;
    if (!pending.empty()) {
        // A line begins at its digits, or at the backslash of an escaped name before them.
        end = pending.front().digits;
        if (end > 0 && list.lines[end - 1] == '\\')
            --end;
        named -= static_cast<int64_t>(pending.size());
        bytes = std::accumulate(pending.begin(), pending.end(), bytes,
                                [](int64_t left, const PendingDigest &line) { return left - line.length; });
    }
    return ListText{end, end_line(false, named, bytes)};
}

// The list as it stands, followed by a comment of blanks that makes it as
// long as it will be once it names `next_output`, with the longest last line.
static ListText reserved_list_text(ChecksumList &list, const std::string &next_output)
{
    ListText text = list_text(list, false);
    std::size_t full = list.lines.size() +
                       list_line(last_component(next_output), std::string(32, '\0')).size() +
                       end_line(true, INT64_MAX, INT64_MAX).size();
    std::size_t length = text.lines_end + text.last.size();
    if (full > length) {
        std::size_t blanks = std::max<std::size_t>(full - length, 2) - 2;
        text.last.push_back('#');
        text.last.append(blanks, ' ');
        text.last.push_back('\n');
    }
    return text;
}

static bool read_small_file(const std::string &name, std::string &text);

bool is_carried_list(const ChecksumList &list, const std::string &list_name)
{
    std::string text;
    if (list.carried_lines.empty() || !read_small_file(list_name, text))
        return false;
    std::string mark = "\n";
    mark += SO_FAR_MARK;
    std::size_t end = text.find(mark);
    if (end == std::string::npos)
        return false;
    std::string lines = text.substr(0, end + 1);
    return list.carried_lines.compare(0, lines.size(), lines) == 0;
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

// Whether the list `list_name` holds `text`, judged from the byte `from`
// on, where it was written last.
static bool list_holds(const std::string &list_name, const std::string &text, std::size_t from)
{
    FileHandle file = open_for_reading(list_name);
    if (file == NO_FILE)
        return false;
    std::string held(text.size() - from, '\0');
    bool same = file_length(file) == static_cast<int64_t>(text.size()) &&
                read_at(file, static_cast<int64_t>(from), reinterpret_cast<unsigned char *>(held.data()),
                        held.size()) == static_cast<int64_t>(held.size()) &&
                held == text.substr(from);
    close_file(file);
    return same;
}

// Makes the list again, as a new file that holds `text`: some FUSE drivers
// of FAT take a file's bytes only as it is first written, and drop later
// writes into it without a word.
static bool write_list_anew(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                            const std::string &text, int64_t named)
{
    close_file(list.file);
    list.file = NO_FILE;
    if (!delete_file(list_name) || (list.file = create_new_file(list_name)) == NO_FILE)
        return false;
    FileIdentity identity;
    if (open_file_identity(list.file, identity))
        created.push_back(identity);
    if (named == 0)
        remove_on_failure(list_name, list.file);
    return write_all(list.file, reinterpret_cast<const unsigned char *>(text.data()), text.size()) &&
           list_holds(list_name, text, 0);
}

int64_t checksum_list_room(ChecksumList &list, const std::string &name, int64_t unit)
{
    ListText text = reserved_list_text(list, name);
    auto bytes = static_cast<int64_t>(text.lines_end + text.last.size());
    return unit > 0 ? (bytes + unit - 1) / unit * unit : bytes;
}

// How many bytes `text` and `held` share from their start. Compared a
// block at a time: after each piece the list is compared whole, and a
// long series' list is long.
static std::size_t shared_start(const std::string &text, const std::string &held)
{
    constexpr std::size_t BLOCK = 4096;
    std::size_t length = std::min(text.size(), held.size());
    std::size_t same = 0;
    while (same + BLOCK <= length && std::memcmp(text.data() + same, held.data() + same, BLOCK) == 0)
        same += BLOCK;
    while (same < length && text[same] == held[same])
        ++same;
    return same;
}

// Brings the open list to `new_text`, which names `named` pieces, writing
// only where it differs from what the list holds, so a list is never
// without its lines on the way. The lines written before stay in the text
// as they are, and only what follows them is built and compared: a long
// series' list is rewritten after every piece. The first write over bytes
// of a list is read back: where it did not take, the list is made anew
// each time from then on.
static bool rewrite_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                         const ListText &new_text, int64_t named)
{
    std::string &text = list.written;
    std::size_t kept = std::min(list.written_lines, new_text.lines_end);
    std::size_t held_length = text.size();
    std::string held_rest = text.substr(kept);
    text.resize(kept);
    text.append(list.lines, kept, new_text.lines_end - kept).append(new_text.last);
    list.written_lines = new_text.lines_end;
    if (list.made_anew)
        return write_list_anew(list, created, list_name, text, named);
    std::size_t same = kept + shared_start(text.substr(kept), held_rest);
    bool written = write_at(list.file, static_cast<int64_t>(same),
                                reinterpret_cast<const unsigned char *>(text.data()) + same, text.size() - same) &&
                   (text.size() >= held_length || truncate_file(list.file, static_cast<int64_t>(text.size())));
    if (!written || list.rewrite_checked || same == held_length)
        return written;
    list.rewrite_checked = true;
    list.made_anew = !list_holds(list_name, text, same);
    return !list.made_anew || write_list_anew(list, created, list_name, text, named);
}

// The list this run wrote on the disk in the drive: a disk changed at the
// pause may hold another file with the same device and inode numbers, and
// only the text written last tells the two apart.
static bool is_own_list(const ChecksumList &list, const std::string &list_name, bool of_this_run, FileIdentity &own)
{
    std::string text;
    return of_this_run && entry_identity(list_name, own) && read_small_file(list_name, text) &&
           text == list.written;
}

bool open_checksum_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                        bool of_this_run, const std::string &next_output)
{
    FileIdentity own;
    if (is_own_list(list, list_name, of_this_run, own)) {
        list.file = reopen_own_file(list_name, own);
    } else {
        bool taken = false;
        list.file = create_new_file(list_name, &taken);
        if (taken)
            return false;
        FileIdentity identity;
        if (open_file_identity(list.file, identity))
            created.push_back(identity);
    }
    if (list.file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, list_name);
    list.written.clear();
    list.written_lines = 0;
    // Each disk's file system is tried anew.
    list.rewrite_checked = false;
    list.made_anew = false;
    // A list that names no piece tells nothing: a failing run takes it away.
    if (list.listed_count == 0)
        remove_on_failure(list_name, list.file);
    ListText text = settings.fit_to_disk ? reserved_list_text(list, next_output) : list_text(list, false);
    if (!rewrite_list(list, created, list_name, text, list.listed_count))
        report_fatal_error(ERROR_WRITING_OUTPUT, list_name);
    return true;
}

void drop_checksum_list(ChecksumList &list, const std::string &list_name)
{
    remove_on_failure("", NO_FILE);
    close_file(list.file);
    list.file = NO_FILE;
    // A list left behind would stand for a series that was never written.
    if (!delete_file(list_name))
        report_fatal_error(ERROR_WRITING_OUTPUT, list_name);
}

// Writes `text`, which names `named` pieces, into the open list; a failure
// is error 9. A list that names a piece stays when the run fails.
static void write_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                       const ListText &text, int64_t named)
{
    if (!rewrite_list(list, created, list_name, text, named))
        report_fatal_error(ERROR_WRITING_OUTPUT, list_name);
    if (named != 0)
        remove_on_failure("", NO_FILE);
}

void update_checksum_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name)
{
    int64_t named = 0;
    ListText text = digested_list_text(list, named);
    write_list(list, created, list_name, text, named);
}

void finish_checksum_list(ChecksumList &list, std::vector<FileIdentity> &created, const std::string &list_name,
                          bool complete)
{
    write_list(list, created, list_name, list_text(list, complete), list.listed_count);
    FileHandle file = list.file;
    list.file = NO_FILE;
    // With the disk pause the list must be on the disk before it is taken out.
    bool written = !settings.pause_for_disk || flush_to_device(file);
    written = close_file(file) && written;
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

// The numbers of a "# complete:" or "# so far:" line after its mark; false
// for any other text.
static bool parse_end_line(const std::string &line, const char *mark, int64_t &count, int64_t &bytes)
{
    std::string_view rest(line);
    if (!rest.starts_with(mark))
        return false;
    rest.remove_prefix(std::string_view(mark).size());
    auto number = [&rest](int64_t &value, std::string_view after) {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        if (digits == 0 || digits > 18 || !rest.substr(digits).starts_with(after))
            return false;
        std::from_chars(rest.data(), rest.data() + digits, value);
        rest.remove_prefix(digits + after.size());
        return true;
    };
    return number(count, " pieces, ") && number(bytes, " bytes") && (rest.empty() || rest == "\r");
}

// One line of the list, the `number`th: a checksum line, a comment, or
// neither.
static void read_list_line(const std::string &line, int64_t number, ReadList &list)
{
    int64_t count = 0, bytes = 0;
    ListedPiece piece;
    piece.line = number;
    bool bad = false;
    if (parse_end_line(line, COMPLETE_MARK, count, bytes)) {
        bad = count != static_cast<int64_t>(list.pieces.size());
        list.complete = true;
        list.bytes = bytes;
    } else if (parse_end_line(line, SO_FAR_MARK, count, bytes)) {
        list.so_far = true;
        list.so_far_bytes = bytes;
    } else if (line.empty() || line[0] != '#') {
        bad = !parse_list_line(line, piece);
        if (!bad)
            list.pieces.push_back(piece);
    }
    if (bad && list.bad_line == 0)
        list.bad_line = number;
}

bool read_checksum_list(const std::string &list_name, ReadList &list)
{
    FileIdentity entry;
    if (!entry_identity(list_name, entry))
        return false;
    std::string text;
    if (!read_small_file(list_name, text))
        report_fatal_error(ERROR_READING_INPUT, list_name);
    list = ReadList{};
    int64_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        read_list_line(text.substr(start, end - start), ++number, list);
        start = end + 1;
    }
    // A list made by hand or by sha256sum has neither line: it is whole.
    list.complete = list.complete || !list.so_far;
    return true;
}
