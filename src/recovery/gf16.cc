#include "recovery/gf16.h"

#include <cstring>

constexpr uint32_t FIELD_POLYNOMIAL = 0x1100B;

// Powers of 2 twice over, so a sum of two logarithms needs no reduction,
// and the logarithm of every nonzero element.
struct FieldTables {
    uint16_t power[2 * FIELD_ORDER];
    uint16_t log[65536];
};

static FieldTables make_field_tables()
{
    FieldTables tables{};
    uint32_t value = 1;
    for (uint32_t i = 0; i < FIELD_ORDER; ++i) {
        tables.power[i] = static_cast<uint16_t>(value);
        tables.power[i + FIELD_ORDER] = static_cast<uint16_t>(value);
        tables.log[value] = static_cast<uint16_t>(i);
        value <<= 1;
        if (value & 0x10000)
            value ^= FIELD_POLYNOMIAL;
    }
    return tables;
}

// Built on first use, once; the tests and the program share it.
static const FieldTables &field_tables()
{
    static const FieldTables tables = make_field_tables();
    return tables;
}

uint16_t gf_multiply(uint16_t a, uint16_t b)
{
    if (a == 0 || b == 0)
        return 0;
    const FieldTables &tables = field_tables();
    return tables.power[tables.log[a] + tables.log[b]];
}

uint16_t gf_power_of_two(uint64_t exponent)
{
    return field_tables().power[exponent % FIELD_ORDER];
}

static bool has_full_order(uint32_t n)
{
    return n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0;
}

std::vector<uint32_t> input_slice_exponents(uint32_t count)
{
    std::vector<uint32_t> exponents;
    exponents.reserve(count);
    for (uint32_t n = 0; exponents.size() < count; ++n)
        if (has_full_order(n))
            exponents.push_back(n);
    return exponents;
}

uint16_t recovery_factor(uint32_t slice_exponent, uint32_t recovery_exponent)
{
    return gf_power_of_two(uint64_t{slice_exponent} * recovery_exponent);
}

void make_product_tables(uint16_t factor, ProductTables &tables)
{
    // factor * x^k for each bit k of a word; every other product is a sum
    // of these.
    uint16_t bit_products[16];
    for (unsigned bit = 0; bit < 16; ++bit)
        bit_products[bit] = gf_multiply(factor, static_cast<uint16_t>(1u << bit));
    tables.factor = factor;
    tables.low[0] = 0;
    tables.high[0] = 0;
    for (unsigned byte = 1; byte < 256; ++byte) {
        unsigned lowest = static_cast<unsigned>(__builtin_ctz(byte));
        unsigned rest = byte & (byte - 1);
        tables.low[byte] = tables.low[rest] ^ bit_products[lowest];
        tables.high[byte] = tables.high[rest] ^ bit_products[lowest + 8];
    }
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        const uint16_t products[4] = {tables.low[nibble], tables.low[nibble << 4], tables.high[nibble],
                                      tables.high[nibble << 4]};
        for (unsigned place = 0; place < 4; ++place) {
            tables.nibble_low[place][nibble] = static_cast<uint8_t>(products[place] & 0xFF);
            tables.nibble_high[place][nibble] = static_cast<uint8_t>(products[place] >> 8);
        }
    }
}

static void add_product(unsigned char *out, uint16_t product)
{
    out[0] ^= static_cast<unsigned char>(product & 0xFF);
    out[1] ^= static_cast<unsigned char>(product >> 8);
}

void multiply_add_portable(const ProductTables &tables, const unsigned char *in, unsigned char *out,
                           std::size_t length)
{
    if (tables.factor == 0)
        return;
    std::size_t i = 0;
    if (tables.factor == 1) {
        // The first recovery slice of every set is the plain sum: a XOR
        // eight bytes at a time.
        for (; i + 8 <= length; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, in + i, 8);
            std::memcpy(&b, out + i, 8);
            b ^= a;
            std::memcpy(out + i, &b, 8);
        }
    }
    for (; i + 2 <= length; i += 2)
        add_product(out + i, tables.low[in[i]] ^ tables.high[in[i + 1]]);
}

void multiply_add(const ProductTables &tables, const unsigned char *in, unsigned char *out,
                  std::size_t length, uint64_t first)
{
    if (length == 0)
        return;
    // A word's high byte alone: the low one came with the call before.
    if (first % 2 == 1) {
        add_product(out - 1, tables.high[in[0]]);
        ++in;
        ++out;
        --length;
    }
    std::size_t whole = length & ~std::size_t{1};
    // Chosen once: the fastest loop the processor runs.
    static const InnerLoop inner = available_inner_loops().back().loop;
    if (tables.factor == 1 || whole < 64)
        multiply_add_portable(tables, in, out, whole);
    else if (tables.factor != 0)
        inner(tables, in, out, whole);
    // A word's low byte alone: its high byte comes next, or is padding.
    if (whole < length)
        add_product(out + whole, tables.low[in[whole]]);
}
