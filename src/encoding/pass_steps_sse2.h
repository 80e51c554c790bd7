// pass_steps_sse2.h -- steps of a pass that keep the chain from one output to the next in SSE2 registers
//
// Each output waits for the one before it through the seed, a square root and
// the keystream. The portable steps (scrambler.h) cross between integer and
// floating-point registers twice on that chain and convert to and from
// integers, which together cost more than the square root. These steps give
// the same outputs with the chain in SSE2 registers, by three exact rewrites:
//
// 1. Only t mod 2^w counts (x = (s - t) mod 2^w). With P = q * 2^w (exact,
//    as scaling by 2^w is), t = floor(P + g2) - N * 2^w (see PassKeystream),
//    so t = floor(P + g2) mod 2^w.
// 2. That residue is read as a bit field instead of converting P. With
//    E = 25 + w, H the previous step's P with its 27 low significand bits
//    cleared, and L = H - 2^E - 2^(E-1) + (s + 1 - 2^w) - g2 (exact), the
//    difference D = P - L is exact and lies in [2^E, 2^(E+1)), so the w bits of
//    D's significand from bit 27 - w up are floor(D) mod 2^w = (t - s - 1)
//    mod 2^w = not x. The bounds: q >= 2^28 makes P and H multiples of
//    2^(w-24) and H a multiple of 2^(w+3) at most 2^(w+6) below the previous P;
//    consecutive values of P differ by less than 2^(2w+15) for every index
//    below SSE2_PASS_STOP (largest at keys 0, the last index, previous values
//    0 and 2^w - 1), which is below 2^(E-1) - 2^(w+7).
// 3. The seed comes from integers: 2^52 + seed is exact, and its bit pattern,
//    read as an integer, is 2^52's plus the seed; so the pattern for the
//    previous value v = (2^w - 1) - r is top(index) - multiplier * r: one
//    32-bit multiply and a subtraction, then subtracting 2^52 as a double gives
//    the seed. As the field of 2 is not x, rotating it gives r = not v; so the
//    negation costs nothing on the chain.
#ifndef KELVANE_ENCODING_PASS_STEPS_SSE2_H
#define KELVANE_ENCODING_PASS_STEPS_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

#include "encoding/keyed_choices.h"
#include "encoding/pass_state.h"

namespace kelvane {

// The multiplier index + SEED_INDEX_OFFSET must fit in 32 bits: these steps
// run only for output indices below this.
const uint32_t SSE2_PASS_STOP = 0u - static_cast<uint32_t>(keyed::SEED_INDEX_OFFSET);

// Runs the steps of a pass from state->index up to `stop` (at most
// SSE2_PASS_STOP) over n positions, as RunPassSteps does, and leaves *state
// before output `stop`.
template <typename Read, typename Write>
inline void RunPassStepsSse2(Read read, Write write, PassState *state, uint32_t stop, uint32_t n, uint32_t firstKey,
                             uint32_t secondKey, uint32_t width) {
    using namespace keyed;
    if (state->index >= stop) return;
    const uint32_t size = 1u << width, mask = size - 1;
    const uint32_t fieldLow = 27 - width;                  // significand bit of D's units
    const double two52 = 4503599627370496.0;               // 2^52
    const double lift = 1.5 * static_cast<double>(uint64_t(1) << (25 + width));  // 2^E + 2^(E-1)
    const __m128d scale = _mm_set_sd(KEYSTREAM_SCALE * size);
    const __m128d clearLow = _mm_castsi128_pd(_mm_set1_epi64x(~((int64_t(1) << 27) - 1)));
    const __m128d liftRegister = _mm_set_sd(lift);
    const __m128d two52Register = _mm_set_sd(two52);
    const __m128i topStep = _mm_set_epi64x(0, static_cast<int64_t>(SEED_PREVIOUS_OFFSET) + mask);
    const __m128i one = _mm_cvtsi32_si128(1);
    const double keys = (firstKey + SEED_FIRST_OFFSET) * (secondKey + SEED_SECOND_OFFSET);
    const double multiplierValue = state->index + SEED_INDEX_OFFSET;
    // The seed's pattern for r = 0 (v = 2^w - 1), and the multiplier.
    __m128i top = _mm_castpd_si128(_mm_set_sd(two52 + (keys + multiplierValue * (SEED_PREVIOUS_OFFSET + mask))));
    __m128i multiplier = _mm_cvtsi32_si128(static_cast<int32_t>(state->index + static_cast<uint32_t>(SEED_INDEX_OFFSET)));
    uint32_t previous = state->previous, position = state->position, index = state->index;
    __m128i rotated = _mm_cvtsi32_si128(static_cast<int32_t>(mask ^ previous));
    // P of the first step stands in for the previous step's.
    const __m128d firstSeed = _mm_set_sd(keys + multiplierValue * (previous + SEED_PREVIOUS_OFFSET));
    __m128d scaled = _mm_mul_sd(_mm_sqrt_sd(firstSeed, firstSeed), scale);
    for (; index < stop; ++index) {
        // Off the chain: the rotation's shifts and masks, and L.
        const uint32_t k = RotationAmount(secondKey, index, previous, width);
        const __m128i shiftUpper = _mm_cvtsi32_si128(static_cast<int32_t>(fieldLow + k));
        const __m128i shiftLower = _mm_cvtsi32_si128(static_cast<int32_t>(fieldLow - width + k));
        const __m128i maskUpper = _mm_cvtsi32_si128(static_cast<int32_t>(mask >> k));
        const __m128i maskLower = _mm_cvtsi32_si128(static_cast<int32_t>(mask ^ (mask >> k)));
        const double symbolPart = static_cast<double>(static_cast<int32_t>(read(position)) + 1 - static_cast<int32_t>(size)) -
                                  GUARD_FRACTION;
        const __m128d below =
            _mm_add_sd(_mm_sub_sd(_mm_and_pd(scaled, clearLow), liftRegister), _mm_set_sd(symbolPart));
        // The chain: seed, square root, P, D, the rotated field r.
        const __m128i seedPattern = _mm_sub_epi64(top, _mm_mul_epu32(rotated, multiplier));
        const __m128d seed = _mm_sub_sd(_mm_castsi128_pd(seedPattern), two52Register);
        scaled = _mm_mul_sd(_mm_sqrt_sd(seed, seed), scale);
        const __m128i field = _mm_castpd_si128(_mm_sub_sd(scaled, below));
        rotated = _mm_or_si128(_mm_and_si128(_mm_srl_epi32(field, shiftUpper), maskUpper),
                               _mm_and_si128(_mm_srl_epi32(field, shiftLower), maskLower));
        previous = mask ^ static_cast<uint32_t>(_mm_cvtsi128_si32(rotated));
        write(index, previous);
        top = _mm_add_epi64(top, topStep);
        multiplier = _mm_add_epi32(multiplier, one);
        position = NextPosition(position, n);
    }
    *state = PassState{index, position, previous};
}

}  // namespace kelvane

#endif  // KELVANE_ENCODING_PASS_STEPS_SSE2_H
