#include "files/recovery_files.h"

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/hash.h"
#include "platform/paths.h"
#include "recovery/gf16.h"
#include "recovery/packets.h"
#include "recovery/recovery_slices.h"

// Pieces are read again in steps of this size.
constexpr std::size_t READ_STEP = std::size_t{1} << 20;
// The Recovery Slice packet's header and exponent, before its data.
constexpr int64_t RECOVERY_DATA_START = PACKET_HEADER_BYTES + 4;

std::vector<std::string> recovery_file_names(const std::string &base, int count)
{
    std::vector<std::string> names{index_file_name(base)};
    uint32_t last = static_cast<uint32_t>(count - 1);
    for (uint32_t exponent = 0; exponent <= last; ++exponent)
        names.push_back(recovery_file_name(base, exponent, 1, last));
    return names;
}

std::vector<PieceSource> open_written_pieces(const std::vector<std::string> &names)
{
    std::vector<PieceSource> pieces;
    for (const std::string &name : names) {
        PieceSource piece{name, open_for_reading(name), 0, 0};
        if (piece.file == NO_FILE || (piece.length = file_length(piece.file)) < 0)
            report_fatal_error(ERROR_READING_INPUT, name);
        pieces.push_back(piece);
    }
    return pieces;
}

// A piece of the set while its bytes are read: its source, the constant of
// its slice and its checksums so far.
struct PieceSums {
    PieceSource source;
    uint32_t slice_exponent = 0;
    Md5 *hash = nullptr;
    uint32_t crc = 0;
};

static void read_piece(const PieceSource &piece, int64_t at, unsigned char *buffer, std::size_t length)
{
    if (read_at(piece.file, piece.offset + at, buffer, length) != static_cast<int64_t>(length))
        report_fatal_error(ERROR_READING_INPUT, piece.name);
}

// The description of a piece that the set's order needs: its name, length
// and the hash of its start.
static SetFile describe_piece(const PieceSource &piece, unsigned char *buffer)
{
    SetFile file;
    file.name = last_component(piece.name);
    file.length = static_cast<uint64_t>(piece.length);
    std::size_t start = static_cast<std::size_t>(std::min<int64_t>(piece.length, HASHED_START));
    read_piece(piece, 0, buffer, start);
    Md5 *hash = start_md5();
    if (hash == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    add_to_md5(hash, buffer, start);
    file.start_hash = finish_md5(hash);
    return file;
}

// The set of the pieces, with their sums in the set's order.
static RecoverySet describe_set(const std::vector<PieceSource> &pieces, std::vector<PieceSums> &sums,
                                unsigned char *buffer)
{
    std::vector<SetFile> files;
    int64_t longest = 0;
    for (const PieceSource &piece : pieces) {
        // An empty piece has nothing to rebuild; par2 leaves such files out
        // of a set, and one in it would stop its verify.
        if (piece.length == 0)
            continue;
        files.push_back(describe_piece(piece, buffer));
        longest = std::max(longest, piece.length);
    }
    // A slice is a multiple of 4 bytes, and never empty.
    uint64_t slice_size = static_cast<uint64_t>(std::max<int64_t>(4, (longest + 3) / 4 * 4));
    RecoverySet set = make_recovery_set(slice_size, files);
    for (uint32_t index = 0; index < set.files.size(); ++index) {
        auto same_name = [&](const PieceSource &piece) { return last_component(piece.name) == set.files[index].name; };
        PieceSums piece{*std::find_if(pieces.begin(), pieces.end(), same_name), input_slice_exponent(index),
                        start_md5(), 0};
        if (piece.hash == nullptr)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        sums.push_back(piece);
    }
    return set;
}

// Adds the stretch [offset, offset + length) of every piece to the slices
// and, in order, to the piece's checksums.
static void add_stretch(std::vector<PieceSums> &sums, RecoverySlices &slices, unsigned char *buffer)
{
    for (PieceSums &piece : sums) {
        int64_t end = std::min<int64_t>(piece.source.length, static_cast<int64_t>(slices.offset + slices.length));
        for (int64_t at = static_cast<int64_t>(slices.offset); at < end;) {
            std::size_t step = static_cast<std::size_t>(std::min<int64_t>(end - at, READ_STEP));
            read_piece(piece.source, at, buffer, step);
            add_to_md5(piece.hash, buffer, step);
            piece.crc = add_to_crc32(piece.crc, buffer, step);
            add_input_bytes(slices, piece.slice_exponent, static_cast<uint64_t>(at), buffer, step);
            at += static_cast<int64_t>(step);
        }
    }
}

// The piece's hash, and its slice's checksums with the zero bytes that pad
// it to the slice size.
static void finish_sums(PieceSums &piece, SetFile &file, uint64_t slice_size, const unsigned char *zeros)
{
    Md5 *slice_hash = copy_md5(piece.hash);
    if (slice_hash == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    file.hash = finish_md5(piece.hash);
    uint32_t crc = piece.crc;
    for (uint64_t left = slice_size - file.length; left > 0;) {
        std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left, READ_STEP));
        add_to_md5(slice_hash, zeros, step);
        crc = add_to_crc32(crc, zeros, step);
        left -= step;
    }
    file.slices = {SliceChecksum{finish_md5(slice_hash), crc}};
    if (file.hash.empty() || file.slices[0].hash.empty())
        report_fatal_error(ERROR_WRITING_OUTPUT);
}

// An output of the recovery files: created (never over an existing file)
// and announced.
struct RecoveryOutput {
    std::string name;
    FileHandle file = NO_FILE;
    Md5 *packet_hash = nullptr; // a recovery file's: its Recovery Slice packet's
};

static RecoveryOutput create_recovery_output(const std::string &name)
{
    RecoveryOutput output{name, create_new_file(name), nullptr};
    if (output.file == NO_FILE)
        report_fatal_error(ERROR_WRITING_OUTPUT, name);
    write_out("Writing " + name + "\n");
    return output;
}

static void write_bytes(const RecoveryOutput &output, const unsigned char *bytes, std::size_t length)
{
    if (!write_all(output.file, bytes, length))
        report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
}

static void write_text(const RecoveryOutput &output, const std::string &text)
{
    write_bytes(output, reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

static void close_recovery_output(const RecoveryOutput &output)
{
    if (!close_file(output.file))
        report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
}

// The slices' stretch goes to the end of each recovery file, and into its
// packet's hash.
static void append_slices(std::vector<RecoveryOutput> &outputs, const RecoverySlices &slices)
{
    for (std::size_t i = 0; i < slices.data.size(); ++i) {
        RecoveryOutput &output = outputs[i + 1];
        add_to_md5(output.packet_hash, slices.data[i].data(), slices.data[i].size());
        write_bytes(output, slices.data[i].data(), slices.data[i].size());
    }
}

// The stretch of each slice that fits the memory: the whole slice where
// it can, otherwise a multiple of 4 bytes, so no word is cut.
static uint64_t stretch_length(uint64_t slice_size, int count, int64_t memory_limit)
{
    uint64_t fits = static_cast<uint64_t>(std::max<int64_t>(memory_limit, 0)) / static_cast<uint64_t>(count) / 4 * 4;
    return std::clamp<uint64_t>(fits, 4, slice_size);
}

bool write_recovery_files(const std::string &base, const std::vector<PieceSource> &pieces, int count,
                          int64_t memory_limit)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[READ_STEP]());
    std::vector<PieceSums> sums;
    RecoverySet set = describe_set(pieces, sums, buffer.get());
    if (set.files.empty())
        return false;
    std::vector<std::string> names = recovery_file_names(base, count);
    std::vector<RecoveryOutput> outputs;
    for (const std::string &name : names)
        outputs.push_back(create_recovery_output(name));
    for (uint32_t exponent = 0; exponent < static_cast<uint32_t>(count); ++exponent) {
        RecoveryOutput &output = outputs[exponent + 1];
        if ((output.packet_hash = start_recovery_packet_hash(set, exponent)) == nullptr)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        // The header's place; it is written once the data's hash is known.
        write_text(output, std::string(RECOVERY_DATA_START, '\0'));
    }
    // Each pass reads every piece's stretch of the slice once.
    uint64_t stretch = stretch_length(set.slice_size, count, memory_limit);
    for (uint64_t offset = 0; offset < set.slice_size; offset += stretch) {
        RecoverySlices slices = start_recovery_slices(0, static_cast<uint32_t>(count), offset,
                                                      std::min(stretch, set.slice_size - offset));
        if (slices.data.empty())
            report_fatal_error(ERROR_WRITING_OUTPUT, outputs[1].name, "not enough memory for the recovery slices");
        add_stretch(sums, slices, buffer.get());
        append_slices(outputs, slices);
    }
    std::fill(buffer.get(), buffer.get() + READ_STEP, 0);
    for (std::size_t i = 0; i < sums.size(); ++i)
        finish_sums(sums[i], set.files[i], set.slice_size, buffer.get());
    std::string packets = set_packets(set) + creator_packet(set);
    write_text(outputs[0], packets);
    close_recovery_output(outputs[0]);
    for (uint32_t exponent = 0; exponent < static_cast<uint32_t>(count); ++exponent) {
        RecoveryOutput &output = outputs[exponent + 1];
        write_text(output, packets);
        std::string header = recovery_packet_header(set, exponent, finish_md5(output.packet_hash));
        if (!write_at(output.file, 0, reinterpret_cast<const unsigned char *>(header.data()), header.size()))
            report_fatal_error(ERROR_WRITING_OUTPUT, output.name);
        close_recovery_output(output);
    }
    return true;
}

bool write_fed_recovery_files(const std::string &base, RecoveryFeed &feed)
{
    RecoverySet set;
    if (!fed_recovery_set(feed, set))
        report_fatal_error(ERROR_WRITING_OUTPUT);
    if (set.files.empty())
        return false;
    std::vector<RecoveryOutput> outputs;
    for (const std::string &name : recovery_file_names(base, 1))
        outputs.push_back(create_recovery_output(name));
    // The slice as long as the set's slices: the sum ends where the longest
    // piece does, and zero bytes follow to the slice size.
    feed.slice.resize(static_cast<std::size_t>(set.slice_size), 0);
    Md5 *hash = start_recovery_packet_hash(set, 0);
    if (hash == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    add_to_md5(hash, feed.slice.data(), feed.slice.size());
    std::string packets = set_packets(set) + creator_packet(set);
    write_text(outputs[0], packets);
    close_recovery_output(outputs[0]);
    write_text(outputs[1], recovery_packet_header(set, 0, finish_md5(hash)));
    write_bytes(outputs[1], feed.slice.data(), feed.slice.size());
    write_text(outputs[1], packets);
    close_recovery_output(outputs[1]);
    return true;
}
