/*
 * Lets a split carry on after the pieces an interrupted run left on the disk. The checksum list
 * there is read, the piece lengths are worked out from the files, and after a yes those lengths
 * cut the input into stretches whose digests must match the listed ones. Only then do the list,
 * the input's start and the series number move on, so a refusal or a mismatch leaves them as they
 * were.
 */
#include "dialogue/resume.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/settings.h"
#include "dialogue/prompts.h"
#include "files/checksum_list.h"
#include "files/output_series.h"
#include "platform/disk.h"
#include "platform/hash.h"

// The pieces' lengths, from the pieces on this disk; one piece that is not
// here takes what the list's total leaves. False when they cannot be told.
static bool piece_lengths(const std::string &base, const ReadList &list, int64_t first_number,
                          std::vector<int64_t> &lengths)
{
    // An index past the end means that no piece is absent so far.
    std::size_t absent = list.pieces.size();
    int64_t known = 0;
    for (std::size_t k = 0; k < list.pieces.size(); ++k) {
        std::string name = output_name(base, first_number + static_cast<int64_t>(k));
        FileHandle piece = last_component(name) == list.pieces[k].name ? open_for_reading(name) : NO_FILE;
        int64_t length = piece == NO_FILE ? -1 : file_length(piece);
        if (piece != NO_FILE)
            close_file(piece);
        // A listed name must be the one the series gives that number, and a second piece without a
        // length leaves two unknowns for one total.
        if (last_component(name) != list.pieces[k].name || (length < 0 && absent != list.pieces.size()))
            return false;
        if (length < 0)
            absent = k;
        lengths.push_back(std::max<int64_t>(length, 0));
        known += std::max<int64_t>(length, 0);
    }
    // With a total of 250 and pieces of 100 and 50 found, the absent one gets 100. With none
    // absent the sum must match exactly, and a sum above the total would give a negative length.
    if (known > list.so_far_bytes || (absent == list.pieces.size() && known != list.so_far_bytes))
        return false;
    if (absent != list.pieces.size())
        lengths[absent] = list.so_far_bytes - known;
    return true;
}

// Whether the input's bytes from `start`, `length` of them, have the
// listed digest.
static bool input_has_digest(FileHandle input, int64_t start, int64_t length, const std::string &digest)
{
    static unsigned char buffer[1 << 20];
    Sha256 *hash = start_sha256();
    if (hash == nullptr)
        report_fatal_error(ERROR_READING_INPUT);
    for (int64_t done = 0; done < length;) {
        auto step = static_cast<std::size_t>(std::min<int64_t>(length - done, sizeof buffer));
        // A short read counts as a mismatch, as when the input now ends before the listed bytes
        // do.
        if (read_at(input, start + done, buffer, step) != static_cast<int64_t>(step)) {
            finish_sha256(hash);
            return false;
        }
        add_to_sha256(hash, buffer, step);
        done += static_cast<int64_t>(step);
    }
    return hex_digest(finish_sha256(hash)) == digest;
}

bool offer_to_go_on(OpenInput &input, OutputSeries &series, ChecksumList &list)
{
    if (series.resume_asked || !settings.checksum_list || settings.input_is_stream)
        return false;
    // Set before the disk is looked at, so a first disk without a usable list also uses up the one
    // offer.
    series.resume_asked = true;
    std::string list_name = checksum_list_name(series.base);
    ReadList read;
    int64_t first_number = series.next_number - 1;
    std::vector<int64_t> lengths;
    // The order matters: the list must be read before its fields are tested. A list that covers
    // the whole input leaves nothing to go on with.
    if (!read_checksum_list(list_name, read) || !read.so_far || read.complete || read.bad_line != 0 ||
        read.pieces.empty() || !piece_lengths(series.base, read, first_number, lengths) ||
        read.so_far_bytes >= file_length(input.file))
        return false;
    int64_t last = first_number + static_cast<int64_t>(read.pieces.size()) - 1;
    if (!ask_yes_no("Do you want to go on after " + output_name(series.base, last) + "?"))
        return false;
    int64_t start = 0;
    for (std::size_t k = 0; k < read.pieces.size(); ++k) {
        if (!input_has_digest(input.file, start, lengths[k], read.pieces[k].digest))
            report_unusable_list(list_name, "the input's bytes are not those of " + read.pieces[k].name);
        start += lengths[k];
    }
    carry_on_checksum_list(list, read, start);
    input.start = start;
    // With first number 1 and three pieces listed, last is 3 and this becomes 4, which the
    // caller's name_next_output takes up.
    series.next_number = last + 1;
    return true;
}
