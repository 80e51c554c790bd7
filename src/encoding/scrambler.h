// scrambler.h -- the keyed scrambler: one pass in a 5-bit-symbol and an 8-bit-byte variant
//
// A pass turns n input values and two keys into m output values of w bits.
// Output i reads the input position that the visiting order gives for i,
// subtracts a keystream value made from both keys, i and the previous output,
// and rotates the result right within w bits by an amount made from the
// second key, i and the previous output. Nothing survives between calls.
#ifndef KELVANE_ENCODING_SCRAMBLER_H
#define KELVANE_ENCODING_SCRAMBLER_H

#include <math.h>
#include <stdint.h>

#include "encoding/keyed_choices.h"
#include "encoding/pass_state.h"
#ifdef __SSE2__
#include "encoding/pass_steps_sse2.h"
#endif
#include "kelvane.h"

namespace kelvane {

// Each key must be below this; Encode and EncodeBytes check it.
const uint32_t KEY_LIMIT = KELVANE_KEY_LIMIT;

// 1 multiplied by base `exponent` times, wrapping at 32 bits.
uint32_t IntPower(uint32_t base, uint32_t exponent);

// The 5-bit value of a character: case, look-alike letters and the top bit do not matter.
inline uint32_t CharToSymbol(char character) {
    return keyed::SYMBOL_OF_BYTE[static_cast<unsigned char>(character) & 0x7F];
}

// The alphabet character of the value's low five bits.
inline char SymbolToChar(uint32_t value) { return keyed::ALPHABET[value & 31]; }

// The width selector of the auxiliary operations: 0 means 5 bits, anything else 8.
inline uint32_t SelectedWidth(uint32_t widthSelector) { return widthSelector == 0 ? 5 : 8; }

// 2^k for the rotation amount k of output `index`; the first key takes no part.
inline uint32_t RotationDivisor(uint32_t, uint32_t secondKey, uint32_t index, uint32_t previous,
                                uint32_t widthSelector) {
    return IntPower(2, keyed::RotationAmount(secondKey, index, previous, SelectedWidth(widthSelector)));
}

// The keystream value, 0 to 2^w, of output `index`: the fraction of
// sqrt(seed) * C cut to w bits. Keys below KEY_LIMIT and a previous value
// below 256 keep q below 2^32 for every index (see keyed_choices.h).
inline uint32_t KeystreamValue(uint32_t firstKey, uint32_t secondKey, uint32_t index, uint32_t previous,
                               uint32_t widthSelector) {
    using namespace keyed;
    const double seed = (firstKey + SEED_FIRST_OFFSET) * (secondKey + SEED_SECOND_OFFSET) +
                        (index + SEED_INDEX_OFFSET) * (previous + SEED_PREVIOUS_OFFSET);
    const double q = sqrt(seed) * KEYSTREAM_SCALE;
    const uint32_t whole = static_cast<uint32_t>(q + GUARD_INTEGER);
    const double fraction = q - whole;  // exact; at least -GUARD_INTEGER
    return static_cast<uint32_t>(fraction * (1u << SelectedWidth(widthSelector)) + GUARD_FRACTION);
}

// The keystream value of one step of a pass, equal to KeystreamValue for
// every input that a pass gives it, by a route with less latency between one
// output and the next. `base` is the seed without its previous-value part,
// (first + SEED_FIRST_OFFSET) * (second + SEED_SECOND_OFFSET)
// + (index + SEED_INDEX_OFFSET) * SEED_PREVIOUS_OFFSET, and `multiplier` is
// index + SEED_INDEX_OFFSET; both are exact integers, so the seed is the same
// number. On 64-bit builds the two truncations then run side by side: as q is
// below 2^32, q + GUARD_INTEGER and q * 2^w + GUARD_FRACTION are exact or round
// without crossing an integer, and f * 2^w + GUARD_FRACTION is never negative,
// so trunc(q * 2^w + GUARD_FRACTION) = N * 2^w + t.
inline uint32_t PassKeystream(double base, double multiplier, uint32_t previous, uint32_t width) {
    using namespace keyed;
    const double root = sqrt(base + multiplier * previous);
    if (sizeof(void *) == 8) {
        const int64_t whole = static_cast<int64_t>(root * KEYSTREAM_SCALE + GUARD_INTEGER);
        const int64_t scaled = static_cast<int64_t>(root * (KEYSTREAM_SCALE * (1u << width)) + GUARD_FRACTION);
        return static_cast<uint32_t>(scaled - (whole << width));
    }
    // 32-bit builds convert to 64-bit integers slowly: the steps as KeystreamValue takes them.
    const double q = root * KEYSTREAM_SCALE;
    const uint32_t whole = static_cast<uint32_t>(q + GUARD_INTEGER);
    return static_cast<uint32_t>((q - whole) * (1u << width) + GUARD_FRACTION);
}

// The steps of a pass from state->index up to `stop` over n positions, with
// outputs of `width` (5 or 8) bits: read(position) gives an input value,
// write(index, value) takes an output value. Leaves *state before output `stop`.
template <typename Read, typename Write>
inline void RunPassSteps(Read read, Write write, PassState *state, uint32_t stop, uint32_t n, uint32_t firstKey,
                         uint32_t secondKey, uint32_t width) {
    using namespace keyed;
    const uint32_t size = 1u << width;
    const uint32_t mask = size - 1;
    const double keys = (firstKey + SEED_FIRST_OFFSET) * (secondKey + SEED_SECOND_OFFSET);
    uint32_t index = state->index, position = state->position, previous = state->previous;
    for (; index < stop; ++index) {
        const double multiplier = index + SEED_INDEX_OFFSET;
        const uint32_t k = RotationAmount(secondKey, index, previous, width);
        const uint32_t t = PassKeystream(keys + multiplier * SEED_PREVIOUS_OFFSET, multiplier, previous, width);
        // (s - t) mod 2^w; a keystream value of 2^w acts as 0.
        const uint32_t x = (read(position) + size - t) & mask;
        // Rotate right by k within w bits: the k low bits move to the top.
        const uint32_t v = ((x >> k) | (x << (width - k))) & mask;
        write(index, v);
        previous = v;
        position = NextPosition(position, n);
    }
    *state = PassState{index, position, previous};
}

// One pass over n >= 1 positions producing m output values; callers check
// keys and counts. Where SSE2 is there, its steps run up to SSE2_PASS_STOP.
template <typename Read, typename Write>
inline void RunScramblePass(Read read, Write write, uint32_t n, uint32_t m, uint32_t firstKey, uint32_t secondKey,
                            uint32_t width) {
    PassState state = {0, MiddlePosition(n), 0};
#ifdef __SSE2__
    RunPassStepsSse2(read, write, &state, m < SSE2_PASS_STOP ? m : SSE2_PASS_STOP, n, firstKey, secondKey, width);
#endif
    RunPassSteps(read, write, &state, m, n, firstKey, secondKey, width);
}

// ScramblePass over plain values: n input values (each below 2^width), m
// output values; 1 <= n <= m for width 5, n = m for width 8.
void ScramblePass(const uint8_t *input, uint32_t n, uint32_t m, uint32_t firstKey, uint32_t secondKey,
                  uint32_t width, uint8_t *output);

// The 8-bit variant over a block: count bytes from input to the distinct
// output block. Returns 1; 0 when a block is null, count is 0 or a key is
// KEY_LIMIT or more, having zeroed the output block when it and count are present.
int32_t EncodeBytes(uint8_t *output, const uint8_t *input, uint32_t count, uint32_t firstKey, uint32_t secondKey);

}  // namespace kelvane

#endif  // KELVANE_ENCODING_SCRAMBLER_H
