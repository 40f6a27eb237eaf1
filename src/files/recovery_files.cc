#include "files/recovery_files.h"

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "files/output_series.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/hash.h"
#include "platform/hash_beside.h"
#include "platform/md5_beside.h"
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

// An output of the recovery files, opened by the caller's opener.
struct RecoveryOutput {
    std::string name;
    FileHandle file = NO_FILE;
    Md5 *packet_hash = nullptr; // a recovery file's: its Recovery Slice packet's
};

// The recovery files being written, each until its last byte is: a run that
// fails removes them, since one cut short or with its header still zero
// would pass for a recovery file. The platform holds them too, for a signal.
struct RecoveryWriter {
    RecoveryOpener opener;
    std::vector<RecoveryOutput> unfinished;
    std::vector<Md5Beside *> hashes;   // packet hashes being made on threads of their own
    std::vector<Md5Beside *> paddings; // and the pieces' slice hashes over their padding
};

// Waits for the hashes still being made, and drops them.
static void drop_hashes(RecoveryWriter &writer)
{
    for (std::vector<Md5Beside *> *hashes : {&writer.hashes, &writer.paddings}) {
        for (Md5Beside *hash : *hashes)
            finish_md5_beside(hash);
        hashes->clear();
    }
}

// Ends the run with `code` about `name`, the unfinished files removed
// first; the reason is the system's for the call that failed, unless given.
[[noreturn]] static void give_up(RecoveryWriter &writer, FatalError code, const std::string &name = "",
                                 const std::string &reason = "")
{
    std::string why = name.empty() || !reason.empty() ? reason : last_failure_reason();
    // No thread may still hash while the program ends.
    drop_hashes(writer);
    for (const RecoveryOutput &unfinished : writer.unfinished) {
        close_file(unfinished.file);
        delete_file(unfinished.name);
    }
    report_fatal_error(code, name, why);
}

// A piece of the set while its bytes are read: its source, the constant of
// its slice, and its checksums, made on the hashing threads.
struct PieceSums {
    PieceSource source;
    uint32_t slice_exponent = 0;
    PieceHash *sums = nullptr;
};

static void read_piece(RecoveryWriter &writer, const PieceSource &piece, int64_t at, unsigned char *buffer,
                       std::size_t length)
{
    if (read_at(piece.file, piece.offset + at, buffer, length) != static_cast<int64_t>(length))
        give_up(writer, ERROR_READING_INPUT, piece.name);
}

// The description of a piece that the set's order needs: its name, length
// and the hash of its start.
static SetFile describe_piece(RecoveryWriter &writer, const PieceSource &piece, unsigned char *buffer)
{
    SetFile file;
    file.name = last_component(piece.name);
    file.length = static_cast<uint64_t>(piece.length);
    std::size_t start = static_cast<std::size_t>(std::min<int64_t>(piece.length, HASHED_START));
    read_piece(writer, piece, 0, buffer, start);
    Md5 *hash = start_md5();
    if (hash == nullptr)
        report_fatal_error(ERROR_WRITING_OUTPUT);
    add_to_md5(hash, buffer, start);
    file.start_hash = finish_md5(hash);
    return file;
}

// The set of the pieces, with their sums in the set's order.
static RecoverySet describe_set(RecoveryWriter &writer, const std::vector<PieceSource> &pieces,
                                std::vector<PieceSums> &sums, unsigned char *buffer)
{
    std::vector<SetFile> files;
    int64_t longest = 0;
    for (const PieceSource &piece : pieces) {
        // An empty piece has nothing to rebuild; par2 leaves such files out
        // of a set, and one in it would stop its verify.
        if (piece.length == 0)
            continue;
        files.push_back(describe_piece(writer, piece, buffer));
        longest = std::max(longest, piece.length);
    }
    // A slice is a multiple of 4 bytes, and never empty.
    uint64_t slice_size = static_cast<uint64_t>(std::max<int64_t>(4, (longest + 3) / 4 * 4));
    RecoverySet set = make_recovery_set(slice_size, files);
    for (uint32_t index = 0; index < set.files.size(); ++index) {
        auto same_name = [&](const PieceSource &piece) { return last_component(piece.name) == set.files[index].name; };
        PieceSums piece{*std::find_if(pieces.begin(), pieces.end(), same_name), input_slice_exponent(index),
                        start_recovery_sums(static_cast<int64_t>(HASHED_START))};
        if (piece.sums == nullptr)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        // The whole piece at once: its checksums are made beside the slices,
        // however many passes those take.
        hash_input_stretch(piece.sums, piece.source.file, piece.source.offset, piece.source.length);
        close_piece_hash(piece.sums);
        sums.push_back(piece);
    }
    return set;
}

// Adds the stretch [offset, end) of every piece to `slices` (when there are
// any).
static void add_stretch(RecoveryWriter &writer, std::vector<PieceSums> &sums, RecoverySlices &slices,
                        uint64_t offset, uint64_t end, unsigned char *buffer)
{
    for (PieceSums &piece : sums) {
        int64_t piece_end = std::min<int64_t>(piece.source.length, static_cast<int64_t>(end));
        for (int64_t at = static_cast<int64_t>(offset); at < piece_end;) {
            std::size_t step = static_cast<std::size_t>(std::min<int64_t>(piece_end - at, READ_STEP));
            read_piece(writer, piece.source, at, buffer, step);
            add_input_bytes(slices, piece.slice_exponent, static_cast<uint64_t>(at), buffer, step);
            at += static_cast<int64_t>(step);
        }
    }
}

// The piece's hash, and its slice's checksums with the zero bytes that pad
// it to the slice size.
static void finish_sums(RecoveryWriter &writer, PieceSums &piece, SetFile &file, uint64_t slice_size,
                        const unsigned char *zeros)
{
    RecoverySums sums;
    HashOutcome outcome = finish_recovery_sums(piece.sums, sums);
    piece.sums = nullptr;
    if (outcome == HashOutcome::READ_FAILED)
        give_up(writer, ERROR_READING_INPUT, piece.source.name);
    if (outcome != HashOutcome::MADE) {
        if (sums.slice_hash != nullptr)
            finish_md5(sums.slice_hash);
        give_up(writer, outcome == HashOutcome::INPUT_SHRANK ? ERROR_READING_INPUT : ERROR_WRITING_OUTPUT);
    }
    file.hash = sums.hash;
    // The slice's hash goes on over the padding on a thread of its own.
    writer.paddings.push_back(start_md5_beside(sums.slice_hash, nullptr, 0, slice_size - file.length));
    uint32_t crc = sums.crc;
    for (uint64_t left = slice_size - file.length; left > 0;) {
        std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left, READ_STEP));
        crc = add_to_crc32(crc, zeros, step);
        left -= step;
    }
    file.slices = {SliceChecksum{"", crc}};
}

static void write_bytes(RecoveryWriter &writer, const RecoveryOutput &output, const unsigned char *bytes,
                        std::size_t length)
{
    if (!write_all(output.file, bytes, length))
        give_up(writer, ERROR_WRITING_OUTPUT, output.name);
}

static void write_text(RecoveryWriter &writer, const RecoveryOutput &output, const std::string &text)
{
    write_bytes(writer, output, reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

// Every byte of the file is written: it is whole, even if its close fails,
// as a piece is.
static void close_recovery_output(RecoveryWriter &writer, const RecoveryOutput &output)
{
    keep_finished(output.file);
    std::vector<RecoveryOutput> &unfinished = writer.unfinished;
    unfinished.erase(std::remove_if(unfinished.begin(), unfinished.end(),
                                    [&](const RecoveryOutput &open) { return open.file == output.file; }),
                     unfinished.end());
    if (!close_file(output.file))
        give_up(writer, ERROR_WRITING_OUTPUT, output.name);
}

// The stretch of each slice that fits the memory with `count` slices: the
// whole slice where it can, otherwise a multiple of 4 bytes, so no word is
// cut.
static uint64_t stretch_length(uint64_t slice_size, uint32_t count, int64_t memory_limit)
{
    uint64_t fits = static_cast<uint64_t>(std::max<int64_t>(memory_limit, 0)) / count / 4 * 4;
    return std::clamp<uint64_t>(fits, 4, slice_size);
}

static RecoverySlices make_slices(RecoveryWriter &writer, uint32_t first, uint32_t count, uint64_t offset,
                                  uint64_t length, const std::string &name)
{
    RecoverySlices slices = start_recovery_slices(first, count, offset, length);
    if (slices.data.empty())
        give_up(writer, ERROR_WRITING_OUTPUT, name, "not enough memory for the recovery slices");
    return slices;
}

// A recovery file's size: the Recovery Slice packet and the set's packets.
static int64_t recovery_file_size(const RecoverySet &set, const std::string &packets)
{
    return RECOVERY_DATA_START + static_cast<int64_t>(set.slice_size + packets.size());
}

static RecoveryOutput open_output(RecoveryWriter &writer, const std::string &given, int64_t size)
{
    std::string name = given;
    FileHandle file = writer.opener(name, size);
    if (file == NO_FILE)
        give_up(writer, ERROR_WRITING_OUTPUT, name);
    // Empty until now, and so removed on a signal as the last output; from
    // its first byte on only this keeps it from staying cut short.
    remove_unless_finished(name, file);
    writer.unfinished.push_back(RecoveryOutput{name, file, nullptr});
    return writer.unfinished.back();
}

// The Recovery Slice packet's header, once its hash is made, and the set's
// packets after its slice end the recovery file.
static void end_recovery_file(RecoveryWriter &writer, RecoveryOutput &output, const RecoverySet &set,
                              uint32_t exponent, const std::string &packets, const std::string &packet_hash)
{
    write_text(writer, output, packets);
    if (packet_hash.empty())
        give_up(writer, ERROR_WRITING_OUTPUT);
    std::string header = recovery_packet_header(set, exponent, packet_hash);
    if (!write_at(output.file, 0, reinterpret_cast<const unsigned char *>(header.data()), header.size()))
        give_up(writer, ERROR_WRITING_OUTPUT, output.name);
    close_recovery_output(writer, output);
}

// The packet hashes of slices whole in memory, the first of exponent
// `first`, made side by side, each on a thread of its own, while the files
// are written.
static void start_packet_hashes(RecoveryWriter &writer, const RecoverySet &set, uint32_t first,
                                const std::vector<std::vector<unsigned char>> &slices, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        Md5 *hash = start_recovery_packet_hash(set, first + i);
        if (hash == nullptr)
            give_up(writer, ERROR_WRITING_OUTPUT);
        writer.hashes.push_back(start_md5_beside(hash, slices[i].data(), slices[i].size()));
    }
}

// The recovery files of those slices, each header last, once its hash is made.
static void write_whole_recovery_files(RecoveryWriter &writer, const RecoverySet &set, const std::string &packets,
                                       uint32_t first, const std::vector<std::vector<unsigned char>> &slices,
                                       uint32_t count, const std::vector<std::string> &names)
{
    for (uint32_t i = 0; i < count; ++i) {
        RecoveryOutput output = open_output(writer, names[first + i + 1], recovery_file_size(set, packets));
        write_text(writer, output, std::string(RECOVERY_DATA_START, '\0'));
        write_bytes(writer, output, slices[i].data(), slices[i].size());
        Md5Beside *hash = writer.hashes[i];
        writer.hashes[i] = nullptr;
        end_recovery_file(writer, output, set, first + i, packets, finish_md5_beside(hash));
    }
    writer.hashes.clear();
}

static void write_index_file(RecoveryWriter &writer, const std::string &name, const std::string &packets)
{
    RecoveryOutput output = open_output(writer, name, static_cast<int64_t>(packets.size()));
    write_text(writer, output, packets);
    close_recovery_output(writer, output);
}

// The recovery files' slices go in stretches to the end of each open file,
// and into its packet's hash; its header follows with the hash.
static void begin_stretched_file(RecoveryWriter &writer, RecoveryOutput &output, const RecoverySet &set,
                                 uint32_t exponent)
{
    if ((output.packet_hash = start_recovery_packet_hash(set, exponent)) == nullptr)
        give_up(writer, ERROR_WRITING_OUTPUT);
    write_text(writer, output, std::string(RECOVERY_DATA_START, '\0'));
}

// A stretch of each slice goes to its open file, each file's packet hash
// going on over it on a thread of its own while the stretches are written.
static void append_slices(RecoveryWriter &writer, std::vector<RecoveryOutput> &outputs,
                          const std::vector<std::vector<unsigned char>> &data)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        writer.hashes.push_back(start_md5_beside(outputs[i].packet_hash, data[i].data(), data[i].size()));
        outputs[i].packet_hash = nullptr;
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        write_bytes(writer, outputs[i], data[i].data(), data[i].size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i].packet_hash = take_md5_beside(writer.hashes[i]);
        writer.hashes[i] = nullptr;
        if (outputs[i].packet_hash == nullptr)
            give_up(writer, ERROR_WRITING_OUTPUT);
    }
    writer.hashes.clear();
}

static void end_stretched_file(RecoveryWriter &writer, RecoveryOutput &output, const RecoverySet &set,
                               uint32_t exponent, const std::string &packets)
{
    std::string packet_hash = finish_md5(output.packet_hash);
    output.packet_hash = nullptr;
    end_recovery_file(writer, output, set, exponent, packets, packet_hash);
}

// The pieces' checksums are whole once every byte was added: the set's
// packets can be made.
static std::string finish_set(RecoveryWriter &writer, std::vector<PieceSums> &sums, RecoverySet &set,
                              unsigned char *buffer)
{
    std::fill(buffer, buffer + READ_STEP, 0);
    for (std::size_t i = 0; i < sums.size(); ++i)
        finish_sums(writer, sums[i], set.files[i], set.slice_size, buffer);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        set.files[i].slices[0].hash = finish_md5_beside(writer.paddings[i]);
        writer.paddings[i] = nullptr;
        if (set.files[i].slices[0].hash.empty())
            give_up(writer, ERROR_WRITING_OUTPUT);
    }
    writer.paddings.clear();
    return set_packets(set) + creator_packet(set);
}

// Every file open at once: each pass over the pieces adds a stretch of
// every slice, as much as the memory holds.
static void write_side_by_side(RecoveryWriter &writer, std::vector<PieceSums> &sums, RecoverySet &set,
                               const std::vector<std::string> &names, uint32_t count, int64_t memory_limit,
                               unsigned char *buffer)
{
    uint64_t stretch = stretch_length(set.slice_size, count, memory_limit);
    if (stretch == set.slice_size) {
        // One pass: the slices are whole before any file is opened.
        RecoverySlices slices = make_slices(writer, 0, count, 0, set.slice_size, names[1]);
        add_stretch(writer, sums, slices, 0, set.slice_size, buffer);
        start_packet_hashes(writer, set, 0, slices.data, count);
        std::string packets = finish_set(writer, sums, set, buffer);
        write_index_file(writer, names[0], packets);
        write_whole_recovery_files(writer, set, packets, 0, slices.data, count, names);
        return;
    }
    RecoveryOutput index = open_output(writer, names[0], 0);
    std::vector<RecoveryOutput> outputs;
    for (uint32_t exponent = 0; exponent < count; ++exponent) {
        outputs.push_back(open_output(writer, names[exponent + 1], 0));
        begin_stretched_file(writer, outputs.back(), set, exponent);
    }
    for (uint64_t offset = 0; offset < set.slice_size; offset += stretch) {
        uint64_t length = std::min(stretch, set.slice_size - offset);
        RecoverySlices slices = make_slices(writer, 0, count, offset, length, names[1]);
        add_stretch(writer, sums, slices, offset, offset + length, buffer);
        append_slices(writer, outputs, slices.data);
    }
    std::string packets = finish_set(writer, sums, set, buffer);
    write_text(writer, index, packets);
    close_recovery_output(writer, index);
    for (uint32_t exponent = 0; exponent < count; ++exponent)
        end_stretched_file(writer, outputs[exponent], set, exponent, packets);
}

// One file at a time, each on a disk of its own: as many slices as the
// memory holds are made whole before their files are written; a slice
// larger than the memory goes to its open file in stretches.
static void write_one_by_one(RecoveryWriter &writer, std::vector<PieceSums> &sums, RecoverySet &set,
                             const std::vector<std::string> &names, uint32_t count, int64_t memory_limit,
                             unsigned char *buffer)
{
    uint64_t per_group = static_cast<uint64_t>(std::max<int64_t>(memory_limit, 0)) / set.slice_size;
    uint32_t group = static_cast<uint32_t>(std::clamp<uint64_t>(per_group, 1, count));
    uint64_t stretch = stretch_length(set.slice_size, 1, memory_limit);
    std::string packets;
    if (stretch < set.slice_size) {
        packets = finish_set(writer, sums, set, buffer);
        write_index_file(writer, names[0], packets);
    }
    for (uint32_t first = 0; first < count; first += group) {
        uint32_t in_group = std::min(group, count - first);
        if (stretch < set.slice_size) {
            std::vector<RecoveryOutput> outputs{open_output(writer, names[first + 1], recovery_file_size(set, packets))};
            begin_stretched_file(writer, outputs[0], set, first);
            for (uint64_t offset = 0; offset < set.slice_size; offset += stretch) {
                uint64_t length = std::min(stretch, set.slice_size - offset);
                RecoverySlices slices = make_slices(writer, first, 1, offset, length, names[first + 1]);
                add_stretch(writer, sums, slices, offset, offset + length, buffer);
                append_slices(writer, outputs, slices.data);
            }
            end_stretched_file(writer, outputs[0], set, first, packets);
            continue;
        }
        RecoverySlices slices = make_slices(writer, first, in_group, 0, set.slice_size, names[first + 1]);
        add_stretch(writer, sums, slices, 0, set.slice_size, buffer);
        start_packet_hashes(writer, set, first, slices.data, in_group);
        if (first == 0) {
            packets = finish_set(writer, sums, set, buffer);
            write_index_file(writer, names[0], packets);
        }
        write_whole_recovery_files(writer, set, packets, first, slices.data, in_group, names);
    }
}

bool write_recovery_files(const std::string &base, const std::vector<PieceSource> &pieces, int count,
                          int64_t memory_limit, const RecoveryOpener &opener, bool one_by_one)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[READ_STEP]());
    std::vector<PieceSums> sums;
    RecoveryWriter writer{opener, {}, {}, {}};
    RecoverySet set = describe_set(writer, pieces, sums, buffer.get());
    if (set.files.empty())
        return false;
    std::vector<std::string> names = recovery_file_names(base, count);
    if (one_by_one)
        write_one_by_one(writer, sums, set, names, static_cast<uint32_t>(count), memory_limit, buffer.get());
    else
        write_side_by_side(writer, sums, set, names, static_cast<uint32_t>(count), memory_limit, buffer.get());
    return true;
}

bool write_fed_recovery_files(const std::string &base, RecoveryFeed &feed, const RecoveryOpener &opener)
{
    // The slices are as long as the set's, their packet hashes being made.
    RecoveryWriter writer{opener, {}, feed.packet_hashes, {}};
    feed.packet_hashes.clear();
    RecoverySet set;
    if (!fed_recovery_set(feed, set))
        give_up(writer, ERROR_WRITING_OUTPUT);
    if (set.files.empty())
        return false;
    uint32_t count = static_cast<uint32_t>(feed.slices.size());
    std::vector<std::string> names = recovery_file_names(base, static_cast<int>(count));
    std::string packets = set_packets(set) + creator_packet(set);
    write_index_file(writer, names[0], packets);
    write_whole_recovery_files(writer, set, packets, 0, feed.slices, count, names);
    return true;
}

void refuse_recovery_from_stream(const std::string &base)
{
    report_fatal_error(ERROR_WRITING_OUTPUT, index_file_name(base),
                       "under the disk pause the recovery slices need an input that can be read again");
}

std::string recovery_hint(const std::string &base)
{
    FileIdentity identity;
    std::string index = index_file_name(base);
    return entry_identity(index, identity) ? "rebuild it with par2 repair " + index : "";
}

std::vector<ForetoldPiece> foretell_pieces(FileHandle file, int64_t length, int64_t piece_size,
                                           const std::string &base, int64_t first)
{
    std::vector<ForetoldPiece> pieces;
    unsigned char start[HASHED_START];
    for (int64_t offset = 0; offset < length && piece_size > 0; offset += piece_size) {
        ForetoldPiece piece;
        piece.name = output_name(base, first + static_cast<int64_t>(pieces.size()));
        piece.length = static_cast<uint64_t>(std::min(piece_size, length - offset));
        std::size_t hashed = static_cast<std::size_t>(std::min<uint64_t>(piece.length, HASHED_START));
        Md5 *hash = start_md5();
        if (hash == nullptr || read_at(file, offset, start, hashed) != static_cast<int64_t>(hashed)) {
            if (hash != nullptr)
                finish_md5(hash);
            return {};
        }
        add_to_md5(hash, start, hashed);
        piece.start_hash = finish_md5(hash);
        pieces.push_back(piece);
    }
    return pieces;
}
