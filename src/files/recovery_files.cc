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

std::vector<std::string> recovery_file_names(const std::string &base, int count, uint32_t per_piece)
{
    std::vector<std::string> names{index_file_name(base)};
    uint32_t total = static_cast<uint32_t>(count) * per_piece;
    for (uint32_t first = 0; first < total; first += per_piece)
        names.push_back(recovery_file_name(base, first, per_piece, total));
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
};

// A Recovery Slice packet written a stretch at a time: where it begins in
// its file, and the hash its header takes at the end.
struct OpenPacket {
    int64_t at = 0;
    uint32_t exponent = 0;
    Md5 *hash = nullptr;
};

// A recovery file written in passes: its packets so far, and its length.
struct PassOutput {
    RecoveryOutput output;
    int64_t length = 0;
    std::vector<OpenPacket> packets;
};

// The recovery files being written, each until its last byte is: a run that
// fails removes them, since one cut short or with its header still zero
// would pass for a recovery file. The platform holds them too, for a signal.
struct RecoveryWriter {
    RecoveryOpener opener;
    std::vector<RecoveryOutput> unfinished;
    std::vector<Md5Beside *> hashes; // packet hashes being made on threads of their own
};

// Ends the run with `code` about `name`, the unfinished files removed
// first; the reason is the system's for the call that failed, unless given.
[[noreturn]] static void give_up(const RecoveryWriter &writer, FatalError code, const std::string &name = "",
                                 const std::string &reason = "")
{
    std::string why = name.empty() || !reason.empty() ? reason : last_failure_reason();
    // No thread may still hash while the program ends.
    for (Md5Beside *hash : writer.hashes)
        finish_md5_beside(hash);
    for (const RecoveryOutput &unfinished : writer.unfinished) {
        close_file(unfinished.file);
        delete_file(unfinished.name);
    }
    report_fatal_error(code, name, why);
}

// A piece of the set while its bytes are read: its source, the number of
// its first input slice, and its checksums, made on the hashing threads.
struct PieceSums {
    PieceSource source;
    uint32_t first_slice = 0;
    PieceHash *sums = nullptr;
};

// The pieces being read again for the set, and the recovery slices it
// takes: `per_piece` for each of the `count` pieces it rebuilds, those of
// a file one after another.
struct SetReading {
    RecoverySet set;
    std::vector<PieceSums> pieces;
    std::vector<uint32_t> input_exponents; // of every input slice's constant
    uint32_t count = 0;
    uint32_t per_piece = 1;
    int64_t memory_limit = 0;
    // The recovery files: the first exponent of each, and the total at the
    // end; their names, the index's first.
    std::vector<uint32_t> file_firsts;
    std::vector<std::string> names;
};

// The recovery files of `slices` slices each, fewer in the last ones where
// they do not divide the set's, larger files first, as par2 shares them out.
static void lay_out_files(SetReading &reading, const std::string &base, uint32_t slices)
{
    uint32_t total = reading.count * reading.per_piece;
    uint32_t files = (total + slices - 1) / slices;
    reading.file_firsts = {0};
    reading.names = {index_file_name(base)};
    for (uint32_t file = 0; file < files; ++file) {
        uint32_t in_file = total / files + (file < total % files ? 1 : 0);
        reading.names.push_back(recovery_file_name(base, reading.file_firsts.back(), in_file, total));
        reading.file_firsts.push_back(reading.file_firsts.back() + in_file);
    }
}

static uint32_t recovery_files(const SetReading &reading)
{
    return static_cast<uint32_t>(reading.file_firsts.size() - 1);
}

// The recovery file `number` (from 0) holds the recovery slices from this
// exponent on.
static uint32_t first_exponent(const SetReading &reading, uint32_t number)
{
    return reading.file_firsts[number];
}

static uint32_t slices_in_file(const SetReading &reading, uint32_t number)
{
    return reading.file_firsts[number + 1] - reading.file_firsts[number];
}

static void read_piece(const RecoveryWriter &writer, const PieceSource &piece, int64_t at, unsigned char *buffer,
                       std::size_t length)
{
    if (read_at(piece.file, piece.offset + at, buffer, length) != static_cast<int64_t>(length))
        give_up(writer, ERROR_READING_INPUT, piece.name);
}

// The description of a piece that the set's order needs: its name, length
// and the hash of its start.
static SetFile describe_piece(const RecoveryWriter &writer, const PieceSource &piece, unsigned char *buffer)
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

// The set of the pieces, with their sums in the set's order, and the
// recovery slices it takes.
static SetReading describe_set(const RecoveryWriter &writer, const std::vector<PieceSource> &pieces,
                               uint32_t per_piece, unsigned char *buffer)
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
    SetReading reading;
    reading.per_piece = slices_per_piece(per_piece, files.size());
    uint64_t slice_size = set_slice_size(static_cast<uint64_t>(longest), reading.per_piece);
    reading.set = make_recovery_set(slice_size, files);
    std::vector<uint32_t> firsts = first_slices(reading.set);
    for (uint32_t index = 0; index < reading.set.files.size(); ++index) {
        const SetFile &file = reading.set.files[index];
        auto same_name = [&](const PieceSource &piece) { return last_component(piece.name) == file.name; };
        PieceSums piece{*std::find_if(pieces.begin(), pieces.end(), same_name), firsts[index],
                        start_recovery_sums(static_cast<int64_t>(HASHED_START), static_cast<int64_t>(slice_size))};
        if (piece.sums == nullptr)
            report_fatal_error(ERROR_WRITING_OUTPUT);
        // The whole piece at once: its checksums are made beside the slices,
        // however many passes those take.
        hash_input_stretch(piece.sums, piece.source.file, piece.source.offset, piece.source.length);
        close_piece_hash(piece.sums);
        reading.pieces.push_back(piece);
    }
    reading.input_exponents = input_slice_exponents(input_slice_count(reading.set));
    return reading;
}

// Adds the stretch [offset, end) of every input slice of every piece to
// `slices`.
static void add_stretch(const RecoveryWriter &writer, const SetReading &reading, RecoverySlices &slices,
                        uint64_t offset, uint64_t end, unsigned char *buffer)
{
    uint64_t slice_size = reading.set.slice_size;
    for (const PieceSums &piece : reading.pieces) {
        uint64_t length = static_cast<uint64_t>(piece.source.length);
        for (uint64_t slice = 0; slice * slice_size < length; ++slice) {
            uint64_t start = slice * slice_size;
            int64_t slice_end = static_cast<int64_t>(std::min(length, start + end));
            uint32_t exponent = reading.input_exponents[piece.first_slice + slice];
            for (int64_t at = static_cast<int64_t>(start + offset); at < slice_end;) {
                std::size_t step = static_cast<std::size_t>(std::min<int64_t>(slice_end - at, READ_STEP));
                read_piece(writer, piece.source, at, buffer, step);
                add_input_bytes(slices, exponent, static_cast<uint64_t>(at) - start, buffer, step);
                at += static_cast<int64_t>(step);
            }
        }
    }
}

// The piece's hash, and its slices' checksums, the last with the zero
// bytes that pad it to the slice size.
static void finish_sums(const RecoveryWriter &writer, PieceSums &piece, SetFile &file, uint64_t slice_size)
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
    file.slices = padded_slice_checksums(sums, file.length, slice_size);
    for (const SliceChecksum &slice : file.slices)
        if (slice.hash.empty())
            give_up(writer, ERROR_WRITING_OUTPUT);
}

static void write_bytes(const RecoveryWriter &writer, const RecoveryOutput &output, const unsigned char *bytes,
                        std::size_t length)
{
    if (!write_all(output.file, bytes, length))
        give_up(writer, ERROR_WRITING_OUTPUT, output.name);
}

static void write_text(const RecoveryWriter &writer, const RecoveryOutput &output, const std::string &text)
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

static RecoverySlices make_slices(const RecoveryWriter &writer, const std::vector<uint32_t> &exponents,
                                  uint64_t offset, uint64_t length, const std::string &name)
{
    RecoverySlices slices = start_recovery_slices(exponents, offset, length);
    if (slices.data.empty())
        give_up(writer, ERROR_WRITING_OUTPUT, name, "not enough memory for the recovery slices");
    return slices;
}

// A recovery file's size: its Recovery Slice packets and the set's packets.
static int64_t recovery_file_size(const SetReading &reading, uint32_t number, std::size_t packets)
{
    return static_cast<int64_t>(slices_in_file(reading, number) * (RECOVERY_DATA_START + reading.set.slice_size) +
                                packets);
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
    writer.unfinished.push_back(RecoveryOutput{name, file});
    return writer.unfinished.back();
}

// Writes each packet's header over the zeros it began with, once its hash,
// made on a thread of its own, is.
static void write_packet_headers(RecoveryWriter &writer, const SetReading &reading, const RecoveryOutput &output,
                                 const std::vector<OpenPacket> &packets)
{
    for (std::size_t i = 0; i < packets.size(); ++i) {
        std::string packet_hash = finish_md5_beside(writer.hashes[i]);
        writer.hashes[i] = nullptr;
        if (packet_hash.empty())
            give_up(writer, ERROR_WRITING_OUTPUT);
        std::string header = recovery_packet_header(reading.set, packets[i].exponent, packet_hash);
        if (!write_at(output.file, packets[i].at, reinterpret_cast<const unsigned char *>(header.data()),
                      header.size()))
            give_up(writer, ERROR_WRITING_OUTPUT, output.name);
    }
    writer.hashes.clear();
}

// A recovery file whose slices are whole in memory (`data`, one per
// exponent from its first), written in one go: each packet's hash is made
// beside the writing, its header last.
static void write_whole_recovery_file(RecoveryWriter &writer, const SetReading &reading,
                                      const std::string &packets, uint32_t number,
                                      const std::vector<const std::vector<unsigned char> *> &data)
{
    RecoveryOutput output =
        open_output(writer, reading.names[number + 1], recovery_file_size(reading, number, packets.size()));
    std::vector<OpenPacket> open;
    int64_t at = 0;
    for (uint32_t i = 0; i < slices_in_file(reading, number); ++i) {
        uint32_t exponent = first_exponent(reading, number) + i;
        Md5 *hash = start_recovery_packet_hash(reading.set, exponent);
        if (hash == nullptr)
            give_up(writer, ERROR_WRITING_OUTPUT);
        writer.hashes.push_back(start_md5_beside(hash, data[i]->data(), data[i]->size()));
        open.push_back(OpenPacket{at, exponent, nullptr});
        at += RECOVERY_DATA_START + static_cast<int64_t>(data[i]->size());
    }
    for (uint32_t i = 0; i < open.size(); ++i) {
        write_text(writer, output, std::string(RECOVERY_DATA_START, '\0'));
        write_bytes(writer, output, data[i]->data(), data[i]->size());
    }
    write_text(writer, output, packets);
    write_packet_headers(writer, reading, output, open);
    close_recovery_output(writer, output);
}

static void write_index_file(RecoveryWriter &writer, const std::string &name, const std::string &packets)
{
    RecoveryOutput output = open_output(writer, name, static_cast<int64_t>(packets.size()));
    write_text(writer, output, packets);
    close_recovery_output(writer, output);
}

// The pieces' checksums are whole once every byte was added: the set's
// packets can be made.
static std::string finish_set(const RecoveryWriter &writer, SetReading &reading)
{
    for (std::size_t i = 0; i < reading.pieces.size(); ++i)
        finish_sums(writer, reading.pieces[i], reading.set.files[i], reading.set.slice_size);
    return set_packets(reading.set) + creator_packet(reading.set);
}

// The slices of the recovery files `first` to `first + files` made whole
// in one pass over the pieces, each file's one after another.
static RecoverySlices make_whole_files(const RecoveryWriter &writer, const SetReading &reading, uint32_t first,
                                       uint32_t files, unsigned char *buffer)
{
    uint32_t from = first_exponent(reading, first);
    RecoverySlices slices = make_slices(writer, exponents_from(from, first_exponent(reading, first + files) - from),
                                        0, reading.set.slice_size, reading.names[first + 1]);
    add_stretch(writer, reading, slices, 0, reading.set.slice_size, buffer);
    return slices;
}

// The recovery files `first` to `first + files` from their slices, whole in
// `slices`, one after another.
static void write_whole_files(RecoveryWriter &writer, const SetReading &reading, const std::string &packets,
                              uint32_t first, uint32_t files, const std::vector<std::vector<unsigned char>> &slices)
{
    for (uint32_t i = 0; i < files; ++i) {
        std::vector<const std::vector<unsigned char> *> data;
        uint32_t at = first_exponent(reading, first + i) - first_exponent(reading, first);
        for (uint32_t k = 0; k < slices_in_file(reading, first + i); ++k)
            data.push_back(&slices[at + k]);
        write_whole_recovery_file(writer, reading, packets, first + i, data);
    }
}

// The open files `outputs` (recovery files from `first`) get their slices
// in passes over the pieces, as many as the memory holds at a time: a few
// whole slices of each file, or a stretch of one. Each packet's header is
// still zero; end_pass_files writes it.
static void write_in_passes(RecoveryWriter &writer, const SetReading &reading, std::vector<PassOutput> &outputs,
                            uint32_t first, unsigned char *buffer)
{
    uint64_t slice_size = reading.set.slice_size;
    auto files = static_cast<uint32_t>(outputs.size());
    uint32_t most = slices_in_file(reading, first); // the first files are the larger
    uint64_t memory = static_cast<uint64_t>(std::max<int64_t>(reading.memory_limit, 0));
    auto group = static_cast<uint32_t>(std::min<uint64_t>(memory / files / slice_size, most));
    // A slice larger than its share of the memory goes in stretches of a
    // multiple of 4 bytes, so no word is cut.
    uint64_t stretch = group > 0 ? slice_size : std::clamp<uint64_t>(memory / files / 4 * 4, 4, slice_size);
    group = std::max<uint32_t>(group, 1);
    for (uint32_t slice = 0; slice < most; slice += group) {
        // The slices held, and the file each goes to.
        std::vector<uint32_t> exponents;
        std::vector<uint32_t> owners;
        for (uint32_t file = 0; file < files; ++file)
            for (uint32_t i = slice; i < std::min(slice + group, slices_in_file(reading, first + file)); ++i) {
                exponents.push_back(first_exponent(reading, first + file) + i);
                owners.push_back(file);
            }
        for (uint64_t offset = 0; offset < slice_size; offset += stretch) {
            uint64_t length = std::min(stretch, slice_size - offset);
            RecoverySlices slices = make_slices(writer, exponents, offset, length, reading.names[first + 1]);
            add_stretch(writer, reading, slices, offset, offset + length, buffer);
            // Each packet's hash goes on over its stretch on a thread of its
            // own while the stretches are written.
            std::vector<std::size_t> packets; // each slice's in its file's list
            for (uint32_t i = 0; i < exponents.size(); ++i) {
                PassOutput &output = outputs[owners[i]];
                if (offset == 0) {
                    OpenPacket packet{0, exponents[i], start_recovery_packet_hash(reading.set, exponents[i])};
                    if (packet.hash == nullptr)
                        give_up(writer, ERROR_WRITING_OUTPUT);
                    output.packets.push_back(packet);
                }
                packets.push_back(output.packets.size() - 1);
                OpenPacket &packet = output.packets.back();
                writer.hashes.push_back(start_md5_beside(packet.hash, slices.data[i].data(), slices.data[i].size()));
                packet.hash = nullptr;
            }
            for (uint32_t i = 0; i < exponents.size(); ++i) {
                PassOutput &output = outputs[owners[i]];
                if (offset == 0) {
                    output.packets[packets[i]].at = output.length;
                    write_text(writer, output.output, std::string(RECOVERY_DATA_START, '\0'));
                    output.length += RECOVERY_DATA_START;
                }
                const std::vector<unsigned char> &data = slices.data[i];
                write_bytes(writer, output.output, data.data(), data.size());
                output.length += static_cast<int64_t>(data.size());
            }
            for (uint32_t i = 0; i < exponents.size(); ++i) {
                OpenPacket &packet = outputs[owners[i]].packets[packets[i]];
                packet.hash = take_md5_beside(writer.hashes[i]);
                writer.hashes[i] = nullptr;
                if (packet.hash == nullptr)
                    give_up(writer, ERROR_WRITING_OUTPUT);
            }
            writer.hashes.clear();
        }
    }
}

// The set's packets follow the slices, then each packet's header with its hash.
static void end_pass_file(RecoveryWriter &writer, const SetReading &reading, PassOutput &output,
                          const std::string &packets)
{
    write_text(writer, output.output, packets);
    for (OpenPacket &packet : output.packets) {
        std::string header = recovery_packet_header(reading.set, packet.exponent, finish_md5(packet.hash));
        if (!write_at(output.output.file, packet.at, reinterpret_cast<const unsigned char *>(header.data()),
                      header.size()))
            give_up(writer, ERROR_WRITING_OUTPUT, output.output.name);
    }
    close_recovery_output(writer, output.output);
}

// Every file open at once: the slices whole in one pass where the memory
// holds them all, otherwise in passes to the open files.
static void write_side_by_side(RecoveryWriter &writer, SetReading &reading, unsigned char *buffer)
{
    uint32_t files = recovery_files(reading);
    uint64_t all = uint64_t{first_exponent(reading, files)} * reading.set.slice_size;
    if (all <= static_cast<uint64_t>(std::max<int64_t>(reading.memory_limit, 0))) {
        // One pass: the slices are whole before any file is opened.
        RecoverySlices slices = make_whole_files(writer, reading, 0, files, buffer);
        std::string packets = finish_set(writer, reading);
        write_index_file(writer, reading.names[0], packets);
        write_whole_files(writer, reading, packets, 0, files, slices.data);
        return;
    }
    RecoveryOutput index = open_output(writer, reading.names[0], 0);
    std::vector<PassOutput> outputs;
    for (uint32_t number = 0; number < files; ++number)
        outputs.push_back(PassOutput{open_output(writer, reading.names[number + 1], 0), 0, {}});
    write_in_passes(writer, reading, outputs, 0, buffer);
    std::string packets = finish_set(writer, reading);
    write_text(writer, index, packets);
    close_recovery_output(writer, index);
    for (PassOutput &output : outputs)
        end_pass_file(writer, reading, output, packets);
}

// One file at a time, each on a disk of its own: as many files as the
// memory holds are made whole before they are written; a file larger than
// the memory is written in passes.
static void write_one_by_one(RecoveryWriter &writer, SetReading &reading, unsigned char *buffer)
{
    uint32_t files = recovery_files(reading);
    uint64_t file_slices = uint64_t{slices_in_file(reading, 0)} * reading.set.slice_size;
    uint64_t per_group = static_cast<uint64_t>(std::max<int64_t>(reading.memory_limit, 0)) / file_slices;
    std::string packets;
    if (per_group == 0) {
        packets = finish_set(writer, reading);
        write_index_file(writer, reading.names[0], packets);
        for (uint32_t number = 0; number < files; ++number) {
            std::vector<PassOutput> output{PassOutput{
                open_output(writer, reading.names[number + 1], recovery_file_size(reading, number, packets.size())),
                0,
                {}}};
            write_in_passes(writer, reading, output, number, buffer);
            end_pass_file(writer, reading, output[0], packets);
        }
        return;
    }
    auto group = static_cast<uint32_t>(std::min<uint64_t>(per_group, files));
    for (uint32_t first = 0; first < files; first += group) {
        uint32_t in_group = std::min(group, files - first);
        RecoverySlices slices = make_whole_files(writer, reading, first, in_group, buffer);
        if (first == 0) {
            packets = finish_set(writer, reading);
            write_index_file(writer, reading.names[0], packets);
        }
        write_whole_files(writer, reading, packets, first, in_group, slices.data);
    }
}

// The most slices a recovery file holds with the set's packets and is no
// larger than the largest piece: a disk it filled takes the file too.
static uint32_t slices_fitting_a_piece(const SetReading &reading)
{
    // The packets' size, with the checksums still to be made standing in.
    RecoverySet set = reading.set;
    uint64_t longest = 0;
    for (SetFile &file : set.files) {
        file.hash = std::string(HASH_BYTES, '\0');
        file.slices.assign(slices_of(file.length, set.slice_size), SliceChecksum{std::string(HASH_BYTES, '\0'), 0});
        longest = std::max(longest, file.length);
    }
    uint64_t packets = set_packets(set).size() + creator_packet(set).size();
    uint64_t room = longest > packets ? (longest - packets) / (RECOVERY_DATA_START + set.slice_size) : 0;
    return static_cast<uint32_t>(std::clamp<uint64_t>(room, 1, reading.per_piece));
}

bool write_recovery_files(const std::string &base, const std::vector<PieceSource> &pieces, int count,
                          uint32_t per_piece, int64_t memory_limit, const RecoveryOpener &opener, bool one_by_one,
                          bool fit_to_piece)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[READ_STEP]());
    RecoveryWriter writer{opener, {}, {}};
    SetReading reading = describe_set(writer, pieces, per_piece, buffer.get());
    if (reading.set.files.empty())
        return false;
    reading.count = static_cast<uint32_t>(count);
    reading.memory_limit = memory_limit;
    lay_out_files(reading, base, fit_to_piece ? slices_fitting_a_piece(reading) : reading.per_piece);
    if (one_by_one)
        write_one_by_one(writer, reading, buffer.get());
    else
        write_side_by_side(writer, reading, buffer.get());
    return true;
}

bool write_fed_recovery_files(const std::string &base, RecoveryFeed &feed, const RecoveryOpener &opener)
{
    SetReading reading;
    if (!fed_recovery_set(feed, reading.set))
        report_fatal_error(ERROR_WRITING_OUTPUT);
    RecoveryWriter writer{opener, {}, {}};
    if (reading.set.files.empty())
        return false;
    reading.per_piece = feed.per_piece;
    reading.count = static_cast<uint32_t>(feed.slices.size()) / feed.per_piece;
    lay_out_files(reading, base, reading.per_piece);
    std::string packets = set_packets(reading.set) + creator_packet(reading.set);
    write_index_file(writer, reading.names[0], packets);
    // As long as the set's slices: a sum ends where the longest piece does,
    // and zero bytes follow to the slice size.
    for (std::vector<unsigned char> &slice : feed.slices)
        slice.resize(static_cast<std::size_t>(reading.set.slice_size), 0);
    write_whole_files(writer, reading, packets, 0, recovery_files(reading), feed.slices);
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
