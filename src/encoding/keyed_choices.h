// keyed_choices.h -- the fixed choices behind every keyed code: alphabet, character table, rotation rule, keystream constants
//
// FROZEN. Every code the library has ever issued depends on each value and
// formula in this file; changing any of them changes those codes, on every
// build. The golden vectors in tests/encoding/data/ catch such a change, and
// docs/keyed-codes.md states the choices and the bounds they keep.
#ifndef KELVANE_ENCODING_KEYED_CHOICES_H
#define KELVANE_ENCODING_KEYED_CHOICES_H

#include <stdint.h>

namespace kelvane {
namespace keyed {

// FROZEN: the output alphabet, value 0 first. Left out: O, I, L, S.
const char ALPHABET[33] = "0123456789ABCDEFGHJKMNPQRTUVWXYZ";

// FROZEN: the value of each byte with its top bit cleared. Alphabet characters
// give their own value, lower-case letters their capital's, O folds onto 0,
// I and L onto 1, S onto 5, and every other byte onto its low five bits.
const uint8_t SYMBOL_OF_BYTE[128] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // 0x00
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,  // 0x10
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  // 0x20  !"#$%&'()*+,-./
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  26, 27, 28, 29, 30, 31,  // 0x30 0-9 :;<=>?
    0,  10, 11, 12, 13, 14, 15, 16, 17, 1,  18, 19, 1,  20, 21, 0,   // 0x40 @A-O
    22, 23, 24, 5,  25, 26, 27, 28, 29, 30, 31, 27, 28, 29, 30, 31,  // 0x50 P-Z [\]^_
    0,  10, 11, 12, 13, 14, 15, 16, 17, 1,  18, 19, 1,  20, 21, 0,   // 0x60 `a-o
    22, 23, 24, 5,  25, 26, 27, 28, 29, 30, 31, 27, 28, 29, 30, 31,  // 0x70 p-z {|}~ DEL
};

// FROZEN: the rotation amount, 0 to width - 1, from the second key, the output
// index and the previous value, in wrapping 32-bit arithmetic.
inline uint32_t RotationAmount(uint32_t secondKey, uint32_t index, uint32_t previous, uint32_t width) {
    uint32_t mixed = secondKey * 0x9E3779B1u + index * 0x85EBCA77u + previous * 0xC2B2AE3Du;
    return (mixed >> 24) % width;
}

// FROZEN: the keystream seed is
//   (first + SEED_FIRST_OFFSET) * (second + SEED_SECOND_OFFSET)
//     + (index + SEED_INDEX_OFFSET) * (previous + SEED_PREVIOUS_OFFSET)
// evaluated in doubles. For keys below 1,000,000, any 32-bit index and a
// previous value below 256 every partial result is an integer below 2^49, so
// the seed is exact on every build.
const double SEED_FIRST_OFFSET = 1000003.0;
const double SEED_SECOND_OFFSET = 1299709.0;
const double SEED_INDEX_OFFSET = 65521.0;
const double SEED_PREVIOUS_OFFSET = 65537.0;

// FROZEN: the scale factor C, 80 * pi rounded to double (251.32741228718345).
// With the seed above, q = sqrt(seed) * C stays below 4,259,078,151 < 2^32.
const double KEYSTREAM_SCALE = 0x1.f6a7a2955385ep+7;

// FROZEN: the guards. GUARD_FRACTION = GUARD_INTEGER * 2^8, so f * 2^w + GUARD_FRACTION is never negative.
const double GUARD_INTEGER = 0x1p-20;
const double GUARD_FRACTION = 0x1p-12;

}  // namespace keyed
}  // namespace kelvane

#endif  // KELVANE_ENCODING_KEYED_CHOICES_H
