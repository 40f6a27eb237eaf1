/*
 * Builds the packets of a PAR2 set as byte strings, and works out its slice sizes, slice numbers
 * and file names. The File IDs fix the order of the files, and the main packet's body, made from
 * that order, gives the set's ID. Packets carry that ID, so a set goes through make_recovery_set
 * before its packets are made. A recovery slice's packet comes in two parts, a hash begun before
 * the data and a header made after it, which must agree on the fields they share.
 */
#include "recovery/packets.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/version.h"

// Types are 16 bytes, padded with zero bytes.
static const char MAIN_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0', 'M', 'a', 'i', 'n'};
static const char FILE_DESCRIPTION_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                               'F', 'i', 'l', 'e', 'D', 'e', 's', 'c'};
static const char SLICE_CHECKSUM_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0', 'I', 'F', 'S', 'C'};
static const char RECOVERY_SLICE_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                             'R', 'e', 'c', 'v', 'S', 'l', 'i', 'c'};
static const char CREATOR_TYPE[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0', 'C', 'r', 'e', 'a', 't', 'o', 'r'};
static const char MAGIC[8] = {'P', 'A', 'R', '2', '\0', 'P', 'K', 'T'};

// Little-endian, as every integer of the format.
static std::string little_endian(uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    return text;
}

// Strings are padded with zero bytes to a multiple of 4.
static std::string padded(std::string text)
{
    // The outer remainder keeps a text that already fits from growing by 4: 5 bytes get 3 zeros, 8
    // bytes get none.
    text.append((4 - text.size() % 4) % 4, '\0');
    return text;
}

static std::string md5_of(const std::string &bytes)
{
    Md5 *hash = start_md5();
    if (hash == nullptr)
        return "";
    add_to_md5(hash, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return finish_md5(hash);
}

std::string file_id(const SetFile &file)
{
    // The name is hashed as it stands, without the padding it gets in its File Description packet.
    return md5_of(file.start_hash + little_endian(file.length, 8) + file.name);
}

static std::string main_body(const RecoverySet &set)
{
    std::string body = little_endian(set.slice_size, 8) + little_endian(set.files.size(), 4);
    for (const SetFile &file : set.files)
        body += file.id;
    return body;
}

RecoverySet make_recovery_set(uint64_t slice_size, std::vector<SetFile> files)
{
    for (SetFile &file : files)
        file.id = file_id(file);
    // Sorted as 16-byte unsigned integers, which like every integer of the
    // format are little-endian: the last byte weighs most.
    std::sort(files.begin(), files.end(), [](const SetFile &a, const SetFile &b) {
        return std::lexicographical_compare(a.id.rbegin(), a.id.rend(), b.id.rbegin(), b.id.rend(),
                                            [](char x, char y) {
                                                // A plain char may be signed, which would sort 0x80
                                                // before 0x01.
                                                return static_cast<unsigned char>(x) <
                                                       static_cast<unsigned char>(y);
                                            });
    });
    RecoverySet set;
    set.slice_size = slice_size;
    set.files = std::move(files);
    // The ID covers the slice size and the File IDs in their sorted order, so it can only be made
    // once both are in the set.
    set.id = md5_of(main_body(set));
    return set;
}

std::string make_packet(const std::string &set_id, const char *type, const std::string &body)
{
    // The type's length is given because it holds a zero byte after "PAR 2.0", where a C string
    // would end. The hash starts at the set ID, so the magic, the length and the hash itself stay
    // outside it.
    std::string hashed = set_id + std::string(type, 16) + body;
    // The length counts the header too: a body of 20 bytes makes a packet of 84.
    return std::string(MAGIC, 8) + little_endian(PACKET_HEADER_BYTES + body.size(), 8) + md5_of(hashed) +
           hashed;
}

std::string set_packets(const RecoverySet &set)
{
    std::string packets = make_packet(set.id, MAIN_TYPE, main_body(set));
    for (const SetFile &file : set.files)
        packets += make_packet(set.id, FILE_DESCRIPTION_TYPE,
                               file.id + file.hash + file.start_hash + little_endian(file.length, 8) +
                                   padded(file.name));
    for (const SetFile &file : set.files) {
        std::string body = file.id;
        // Each slice takes 20 bytes, 16 of MD5 and 4 of CRC, in the order the slices have in the
        // file.
        for (const SliceChecksum &slice : file.slices)
            body += slice.hash + little_endian(slice.crc, 4);
        packets += make_packet(set.id, SLICE_CHECKSUM_TYPE, body);
    }
    return packets;
}

std::string creator_packet(const RecoverySet &set)
{
    return make_packet(set.id, CREATOR_TYPE, padded(std::string("splynt ") + SPLYNT_VERSION));
}

Md5 *start_recovery_packet_hash(const RecoverySet &set, uint32_t exponent)
{
    Md5 *hash = start_md5();
    if (hash == nullptr)
        return nullptr;
    // These are the same fields, in the same order, as those after the hash in
    // recovery_packet_header; a change to one must be made in the other.
    std::string start = set.id + std::string(RECOVERY_SLICE_TYPE, 16) + little_endian(exponent, 4);
    add_to_md5(hash, reinterpret_cast<const unsigned char *>(start.data()), start.size());
    return hash;
}

std::string recovery_packet_header(const RecoverySet &set, uint32_t exponent, const std::string &packet_hash)
{
    // The 4 is the exponent, which belongs to the body ahead of the slice's data: slices of 1000
    // bytes make packets of 1068.
    return std::string(MAGIC, 8) + little_endian(PACKET_HEADER_BYTES + 4 + set.slice_size, 8) + packet_hash +
           set.id + std::string(RECOVERY_SLICE_TYPE, 16) + little_endian(exponent, 4);
}

std::string index_file_name(const std::string &base)
{
    return base + ".par2";
}

uint32_t slices_per_piece(uint32_t wanted, std::size_t files)
{
    // With 100 files the most is 32768 / 100 = 327, so 500 wanted become 327. The inner maximum
    // avoids dividing by zero for no files, the outer one leaves each piece at least one slice.
    uint64_t most = std::max<uint64_t>(1, MOST_INPUT_SLICES / std::max<std::size_t>(files, 1));
    return static_cast<uint32_t>(std::clamp<uint64_t>(wanted, 1, most));
}

uint64_t set_slice_size(uint64_t longest, uint32_t per_piece)
{
    // Rounded up twice, to whole bytes a slice and then to a multiple of 4: 1001 bytes in 10
    // slices give 101, then 104. `per_piece` must not be 0.
    return std::max<uint64_t>(4, ((longest + per_piece - 1) / per_piece + 3) / 4 * 4);
}

uint64_t slices_of(uint64_t length, uint64_t slice_size)
{
    return (length + slice_size - 1) / slice_size;
}

std::vector<uint32_t> first_slices(const RecoverySet &set)
{
    std::vector<uint32_t> firsts;
    uint32_t next = 0;
    for (const SetFile &file : set.files) {
        // An empty file takes no numbers: files of 10, 0 and 5 slices start at 0, 10 and 10.
        firsts.push_back(next);
        next += static_cast<uint32_t>(slices_of(file.length, set.slice_size));
    }
    return firsts;
}

uint32_t input_slice_count(const RecoverySet &set)
{
    return std::accumulate(set.files.begin(), set.files.end(), uint32_t{0}, [&](uint32_t sum, const SetFile &file) {
        return sum + static_cast<uint32_t>(slices_of(file.length, set.slice_size));
    });
}

std::vector<SliceChecksum> padded_slice_checksums(RecoverySums &sums, uint64_t length, uint64_t slice_size)
{
    static const unsigned char zeros[4096] = {};
    std::vector<SliceChecksum> slices = sums.slices;
    uint32_t crc = sums.crc;
    // The last slice's hash and CRC are still open and take the zeros it lacks: 1001 bytes in
    // slices of 104 need 10 * 104 - 1001 = 39. A length that fills its slices exactly adds none.
    for (uint64_t left = slices_of(length, slice_size) * slice_size - length; left > 0;) {
        std::size_t step = static_cast<std::size_t>(std::min<uint64_t>(left, sizeof zeros));
        add_to_md5(sums.slice_hash, zeros, step);
        crc = add_to_crc32(crc, zeros, step);
        left -= step;
    }
    slices.push_back(SliceChecksum{finish_md5(sums.slice_hash), crc});
    // Finishing used the hash up; the null pointer keeps a later clean-up from finishing it again.
    sums.slice_hash = nullptr;
    return slices;
}

std::string recovery_file_name(const std::string &base, uint32_t first, uint32_t count, uint32_t total)
{
    std::string number = std::to_string(first);
    // For first 7 of a total of 120 this gives "007". `first` must not have more digits than
    // `total`, as the unsigned difference would wrap round.
    number.insert(0, std::to_string(total).size() - number.size(), '0');
    return base + ".vol" + number + "+" + std::to_string(count) + ".par2";
}
