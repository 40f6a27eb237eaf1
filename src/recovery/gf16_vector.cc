// The inner loop on the x86 vector units: each word's four nibbles look up
// the low and the high byte of their products, 16 or 32 bytes at a time
// (SSSE3's and AVX2's byte shuffle), the words' bytes taken apart and put
// back together on the way. Compiled for those units alone, and run only
// where the processor says it has them.
#include "recovery/gf16.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// The loops leave a tail shorter than their step to the portable one.
__attribute__((target("ssse3"))) static void multiply_add_ssse3(const ProductTables &tables,
                                                                 const unsigned char *in, unsigned char *out,
                                                                 std::size_t length)
{
    __m128i low_tables[4], high_tables[4];
    for (int place = 0; place < 4; ++place) {
        low_tables[place] = _mm_load_si128(reinterpret_cast<const __m128i *>(tables.nibble_low[place]));
        high_tables[place] = _mm_load_si128(reinterpret_cast<const __m128i *>(tables.nibble_high[place]));
    }
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 16));
        __m128i lo = _mm_packus_epi16(_mm_and_si128(a, low_bytes), _mm_and_si128(b, low_bytes));
        __m128i hi = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i nibbles[4] = {_mm_and_si128(lo, nibble), _mm_and_si128(_mm_srli_epi16(lo, 4), nibble),
                                    _mm_and_si128(hi, nibble), _mm_and_si128(_mm_srli_epi16(hi, 4), nibble)};
        __m128i result_low = _mm_setzero_si128(), result_high = _mm_setzero_si128();
        for (int place = 0; place < 4; ++place) {
            result_low = _mm_xor_si128(result_low, _mm_shuffle_epi8(low_tables[place], nibbles[place]));
            result_high = _mm_xor_si128(result_high, _mm_shuffle_epi8(high_tables[place], nibbles[place]));
        }
        __m128i *to = reinterpret_cast<__m128i *>(out + i);
        _mm_storeu_si128(to, _mm_xor_si128(_mm_loadu_si128(to), _mm_unpacklo_epi8(result_low, result_high)));
        _mm_storeu_si128(to + 1,
                         _mm_xor_si128(_mm_loadu_si128(to + 1), _mm_unpackhi_epi8(result_low, result_high)));
    }
    multiply_add_portable(tables, in + i, out + i, length - i);
}

// The same on 32 bytes; the packs and unpacks work within each 16-byte
// lane, and put every word back where it came from.
__attribute__((target("avx2"))) static void multiply_add_avx2(const ProductTables &tables,
                                                               const unsigned char *in, unsigned char *out,
                                                               std::size_t length)
{
    __m256i low_tables[4], high_tables[4];
    for (int place = 0; place < 4; ++place) {
        low_tables[place] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(tables.nibble_low[place])));
        high_tables[place] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(tables.nibble_high[place])));
    }
    const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 32));
        __m256i lo = _mm256_packus_epi16(_mm256_and_si256(a, low_bytes), _mm256_and_si256(b, low_bytes));
        __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        const __m256i nibbles[4] = {
            _mm256_and_si256(lo, nibble), _mm256_and_si256(_mm256_srli_epi16(lo, 4), nibble),
            _mm256_and_si256(hi, nibble), _mm256_and_si256(_mm256_srli_epi16(hi, 4), nibble)};
        __m256i result_low = _mm256_setzero_si256(), result_high = _mm256_setzero_si256();
        for (int place = 0; place < 4; ++place) {
            result_low = _mm256_xor_si256(result_low, _mm256_shuffle_epi8(low_tables[place], nibbles[place]));
            result_high = _mm256_xor_si256(result_high, _mm256_shuffle_epi8(high_tables[place], nibbles[place]));
        }
        __m256i *to = reinterpret_cast<__m256i *>(out + i);
        _mm256_storeu_si256(
            to, _mm256_xor_si256(_mm256_loadu_si256(to), _mm256_unpacklo_epi8(result_low, result_high)));
        _mm256_storeu_si256(
            to + 1, _mm256_xor_si256(_mm256_loadu_si256(to + 1), _mm256_unpackhi_epi8(result_low, result_high)));
    }
    multiply_add_portable(tables, in + i, out + i, length - i);
}

std::vector<NamedLoop> available_inner_loops()
{
    std::vector<NamedLoop> loops{{"portable", multiply_add_portable}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        loops.push_back({"SSSE3", multiply_add_ssse3});
    if (__builtin_cpu_supports("avx2"))
        loops.push_back({"AVX2", multiply_add_avx2});
    return loops;
}

#else

std::vector<NamedLoop> available_inner_loops()
{
    return {{"portable", multiply_add_portable}};
}

#endif
