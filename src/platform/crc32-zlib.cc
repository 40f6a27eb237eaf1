// CRC-32 through zlib, which uses the carry-less multiply where there is
// one; beside the SHA-256 and MD5 of either library.
#include "platform/hash.h"

#include <zlib.h>

#include <algorithm>

uint32_t add_to_crc32(uint32_t crc, const unsigned char *bytes, std::size_t length)
{
    // zlib counts in uInt; a GiB a call stays inside it.
    while (length > 0) {
        std::size_t step = std::min<std::size_t>(length, 0x40000000);
        crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(step)));
        bytes += step;
        length -= step;
    }
    return crc;
}
