// The recovery slices of a set being summed up from its input slices, whole
// or a stretch of each at a time when they do not all fit in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recovery/gf16.h"

struct RecoverySlices {
    std::vector<uint32_t> exponents; // of each slice held
    // Bytes [offset, offset + length) of each slice are held, one buffer per
    // exponent.
    uint64_t offset = 0;
    uint64_t length = 0;
    std::vector<std::vector<unsigned char>> data;
    // The product tables of the input slice added last, one per exponent:
    // a slice comes in many calls with the same factors.
    uint32_t tables_slice = UINT32_MAX;
    std::vector<ProductTables> tables;
};

// The slices of `exponents`, holding `length` bytes from `offset` of each,
// all zero. Empty (no data) when memory is short.
RecoverySlices start_recovery_slices(const std::vector<uint32_t> &exponents, uint64_t offset, uint64_t length);

// The exponents from `first` up, `count` of them.
std::vector<uint32_t> exponents_from(uint32_t first, uint32_t count);

// Adds `length` bytes of the input slice whose constant is 2^`slice_exponent`,
// from byte `at` of that slice; what falls outside the stretch held is left out.
void add_input_bytes(RecoverySlices &slices, uint32_t slice_exponent, uint64_t at,
                     const unsigned char *bytes, std::size_t length);
