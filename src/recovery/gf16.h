// Arithmetic in GF(2^16), the field of the recovery files' Reed-Solomon
// code: polynomial x^16 + x^12 + x^3 + x + 1, generator 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The field's nonzero elements are the powers 2^0 .. 2^(FIELD_ORDER - 1).
constexpr uint32_t FIELD_ORDER = 65535;

uint16_t gf_multiply(uint16_t a, uint16_t b);

// 2 to the power `exponent`.
uint16_t gf_power_of_two(uint64_t exponent);

// The exponents n of the constants 2^n given to the first `count` input
// slices: the n, from 1 up, whose 2^n has order 65535, which is n not
// divisible by 3, 5, 17 or 257.
std::vector<uint32_t> input_slice_exponents(uint32_t count);

// The factor by which the slice of constant 2^`slice_exponent` enters the
// recovery slice of exponent `recovery_exponent`.
uint16_t recovery_factor(uint32_t slice_exponent, uint32_t recovery_exponent);

// Products of a factor with every low and every high byte of a word, so
// that a 16-bit word's product is two look-ups; and split by nibble for the
// vector units: the low and the high byte of the factor times each value of
// each of the word's four nibbles, a table of 16 bytes each.
struct ProductTables {
    uint16_t factor = 0;
    uint16_t low[256];
    uint16_t high[256];
    alignas(16) uint8_t nibble_low[4][16];
    alignas(16) uint8_t nibble_high[4][16];
};

void make_product_tables(uint16_t factor, ProductTables &tables);

// out ^= factor * in over `length` bytes of little-endian 16-bit words,
// `in` starting at byte `first` of its slice and `out` at the same byte of
// the recovery slice (both point at that byte): a piece's bytes come in
// any lengths, so a word may be split between two calls. `out` must hold
// the whole words the bytes touch.
void multiply_add(const ProductTables &tables, const unsigned char *in, unsigned char *out,
                  std::size_t length, uint64_t first);

// The inner loop over whole words (`length` even): out ^= factor * in.
using InnerLoop = void (*)(const ProductTables &tables, const unsigned char *in, unsigned char *out,
                           std::size_t length);

// The loop in plain C++, which every machine runs.
void multiply_add_portable(const ProductTables &tables, const unsigned char *in, unsigned char *out,
                           std::size_t length);

// Every inner loop this machine can run, the portable one first and the
// one multiply_add uses last, so the tests hold each to the same results.
struct NamedLoop {
    const char *name;
    InnerLoop loop;
};
std::vector<NamedLoop> available_inner_loops();
