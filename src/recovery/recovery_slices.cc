/*
 * Sums input slices into recovery slices, with one buffer and one set of product tables per
 * exponent, matched by index. The buffers must be made and zeroed before any bytes are added.
 * Input may then come in stretches, each clipped to the bytes held and added to every buffer.
 */
#include "recovery/recovery_slices.h"

#include <new>

RecoverySlices start_recovery_slices(const std::vector<uint32_t> &exponents, uint64_t offset, uint64_t length)
{
    RecoverySlices slices;
    slices.exponents = exponents;
    slices.offset = offset;
    slices.length = length;
    try {
        // Each made in its place: a copy of one would take a slice more.
        slices.data.resize(exponents.size());
        for (std::vector<unsigned char> &slice : slices.data)
            slice.assign(length, 0);
        slices.tables.resize(exponents.size());
    } catch (const std::bad_alloc &) {
        // Memory may run out midway, so the half-made buffers are dropped rather than returned.
        return RecoverySlices{};
    }
    return slices;
}

std::vector<uint32_t> exponents_from(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> exponents(count);
    for (uint32_t i = 0; i < count; ++i)
        exponents[i] = first + i;
    return exponents;
}

void add_input_bytes(RecoverySlices &slices, uint32_t slice_exponent, uint64_t at,
                     const unsigned char *bytes, std::size_t length)
{
    uint64_t end = at + length;
    uint64_t held_end = slices.offset + slices.length;
    if (end <= slices.offset || at >= held_end)
        return;
    // With offset 100 and length 50, 30 bytes from 90 lose their first 10; the other 20 go to the
    // buffer's start.
    if (at < slices.offset) {
        bytes += slices.offset - at;
        at = slices.offset;
    }
    end = end < held_end ? end : held_end;
    // Alternating between input slices would make the tables again at each call.
    if (slices.tables_slice != slice_exponent) {
        for (std::size_t i = 0; i < slices.data.size(); ++i)
            make_product_tables(
                recovery_factor(slice_exponent, slices.exponents[i]),
                slices.tables[i]);
        slices.tables_slice = slice_exponent;
    }
    for (std::size_t i = 0; i < slices.data.size(); ++i)
        multiply_add(slices.tables[i], bytes, slices.data[i].data() + (at - slices.offset),
                     static_cast<std::size_t>(end - at), at);
}
