// scrambler_test.cpp -- the keyed scrambler: visiting order, tables, rotation, keystream bound, the pass and EncodeBytes
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "encoding/scrambler.h"

namespace kelvane {
namespace {

const uint32_t TOP_KEY = KEY_LIMIT - 1;

std::vector<uint32_t> VisitingOrder(uint32_t n, uint32_t m) {
    std::vector<uint32_t> order;
    uint32_t position = MiddlePosition(n);
    for (uint32_t i = 0; i < m; ++i) {
        order.push_back(position);
        position = NextPosition(position, n);
    }
    return order;
}

TEST(IntPower, MultipliesWithWrapAround) {
    const struct {
        uint32_t base, exponent, result;
    } cases[] = {{2, 0, 1}, {2, 1, 2}, {2, 7, 128}, {2, 31, 0x80000000u}, {2, 32, 0}, {3, 4, 81}, {0, 0, 1},
                 {0, 3, 0}, {7, 1, 7}, {0x10000, 2, 0}, {3, 21, 1870418611u}};
    for (const auto &c : cases) EXPECT_EQ(c.result, IntPower(c.base, c.exponent)) << c.base << "^" << c.exponent;
}

TEST(VisitingOrder, ListedExamples) {
    const struct {
        uint32_t n;
        std::vector<uint32_t> order;
    } cases[] = {
        {1, {0, 0, 0}},
        {2, {0, 1, 0, 1}},
        {5, {2, 4, 0, 3, 1, 2}},
        {6, {2, 5, 0, 4, 1, 3, 2}},
        {16, {7, 15, 0, 14, 1, 13, 2, 12, 3, 11, 4, 10, 5, 9, 6, 8, 7}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.order, VisitingOrder(c.n, static_cast<uint32_t>(c.order.size()))) << "n = " << c.n;
}

TEST(VisitingOrder, MatchesTheClosedFormAndVisitsEachPositionOncePerCycle) {
    for (uint32_t n = 1; n <= 300; ++n) {
        const std::vector<uint32_t> order = VisitingOrder(n, 3 * n);
        const uint32_t middle = n % 2 ? (n - 1) / 2 : n / 2 - 1;
        for (uint32_t i = 0; i < 3 * n; ++i) {
            const uint32_t j = i % n;
            const uint32_t expected = j == 0 ? middle : j % 2 ? n - 1 - (j - 1) / 2 : j / 2 - 1;
            ASSERT_EQ(expected, order[i]) << "n = " << n << ", i = " << i;
        }
        EXPECT_EQ(n, std::set<uint32_t>(order.begin(), order.begin() + n).size()) << "n = " << n;
    }
}

TEST(CharacterTable, AlphabetIsTheDigitsAndAllCapitalsButFourLookAlikes) {
    std::string alphabet;
    for (uint32_t v = 0; v < 32; ++v) alphabet += SymbolToChar(v);
    EXPECT_EQ(32u, std::set<char>(alphabet.begin(), alphabet.end()).size());
    EXPECT_EQ("0123456789", alphabet.substr(0, 10));
    std::string missing;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (alphabet.find(c) == std::string::npos) missing += c;
    EXPECT_EQ("ILOS", missing);
    for (uint32_t v = 0; v < 32; ++v) {
        EXPECT_EQ(v, CharToSymbol(SymbolToChar(v))) << v;
        EXPECT_EQ(SymbolToChar(v), SymbolToChar(v + 32 * 12345)) << "only the low five bits count";
    }
}

TEST(CharacterTable, FoldsCaseLookAlikesAndTheTopBit) {
    const struct {
        char letter, digit;
    } lookAlikes[] = {{'O', '0'}, {'I', '1'}, {'L', '1'}, {'S', '5'}};
    for (const auto &f : lookAlikes) {
        EXPECT_EQ(CharToSymbol(f.digit), CharToSymbol(f.letter)) << f.letter;
        EXPECT_EQ(CharToSymbol(f.digit), CharToSymbol(static_cast<char>(f.letter + 32))) << f.letter;
    }
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(CharToSymbol(static_cast<char>(c - 32)), CharToSymbol(c)) << c;
    for (int b = 0; b < 128; ++b) {
        EXPECT_LT(CharToSymbol(static_cast<char>(b)), 32u) << b;
        EXPECT_EQ(CharToSymbol(static_cast<char>(b)), CharToSymbol(static_cast<char>(b + 128))) << b;
    }
}

TEST(Rotation, DivisorIsAPowerOfTwoBelowTheWidthAndIgnoresTheFirstKey) {
    std::mt19937 random(7);
    for (uint32_t selector : {0u, 1u, 99u}) {
        const uint32_t width = selector == 0 ? 5 : 8;
        std::set<uint32_t> seen;
        for (int trial = 0; trial < 5000; ++trial) {
            const uint32_t second = random() % KEY_LIMIT, index = random(), previous = random() % (1u << width);
            const uint32_t d = RotationDivisor(random() % KEY_LIMIT, second, index, previous, selector);
            ASSERT_EQ(d, RotationDivisor(random() % KEY_LIMIT, second, index, previous, selector));
            ASSERT_TRUE(d != 0 && (d & (d - 1)) == 0 && d < (1u << width)) << d;
            seen.insert(d);
        }
        EXPECT_EQ(width, seen.size()) << "every rotation amount occurs, width " << width;
    }
}

// The pass rotates with shifts; the floating-point form with a guard gives the same value for every x and k.
TEST(Rotation, ShiftsAgreeWithTheFloatingPointForm) {
    for (uint32_t width : {5u, 8u}) {
        const uint32_t mask = (1u << width) - 1;
        for (uint32_t k = 0; k < width; ++k) {
            const double d = IntPower(2, k), guard = 1.0 / (1u << (width + 4));
            for (uint32_t x = 0; x <= mask; ++x) {
                const double y = x / d;
                const uint32_t hi = static_cast<uint32_t>(y + guard);
                const uint32_t lo = static_cast<uint32_t>((y - hi) * (1u << width) + guard);
                EXPECT_EQ(hi + lo, ((x >> k) | (x << (width - k))) & mask) << "w " << width << " k " << k << " x " << x;
            }
        }
    }
}

// sqrt(seed) * C, as the keystream forms it; it grows with each input, so the corner is its maximum.
double ScaledRoot(uint32_t first, uint32_t second, uint32_t index, uint32_t previous) {
    using namespace keyed;
    return sqrt((first + SEED_FIRST_OFFSET) * (second + SEED_SECOND_OFFSET) +
                (index + SEED_INDEX_OFFSET) * (previous + SEED_PREVIOUS_OFFSET)) *
           KEYSTREAM_SCALE;
}

TEST(Keystream, StaysBelowTwoToThe32AtTheLargestInputs) {
    const double corner = ScaledRoot(TOP_KEY, TOP_KEY, 0xFFFFFFFFu, 255);
    EXPECT_LT(corner, 4294967296.0);
    EXPECT_NEAR(4259078150.2887, corner, 0.001);
    // The bound holds for previous values up to 1,386; a pass gives at most 255.
    EXPECT_LT(ScaledRoot(TOP_KEY, TOP_KEY, 0xFFFFFFFFu, 1386), 4294967296.0);
    EXPECT_GT(ScaledRoot(TOP_KEY, TOP_KEY, 0xFFFFFFFFu, 1387), 4294967296.0);
    for (uint32_t selector : {0u, 1u}) {
        const uint32_t top = selector == 0 ? 32 : 256;
        for (uint32_t index : {0u, 1048575u, 0x7FFFFFFFu, 0xFFFFFFFFu})
            for (uint32_t previous : {0u, top - 1})
                for (uint32_t key : {0u, TOP_KEY})
                    EXPECT_LE(KeystreamValue(key, key, index, previous, selector), top) << index;
    }
}

TEST(Keystream, ValuesSpreadOverTheRangeAndEveryInputTakesPart) {
    std::mt19937 random(11);
    for (uint32_t selector : {0u, 1u}) {
        const uint32_t top = selector == 0 ? 32 : 256;
        std::vector<int> counts(top + 1, 0);
        int unchanged[4] = {0, 0, 0, 0};
        const int trials = 40000;
        for (int trial = 0; trial < trials; ++trial) {
            const uint32_t a = random() % (KEY_LIMIT - 1), b = random() % (KEY_LIMIT - 1), i = random() % 100000,
                           p = random() % (top - 1);
            const uint32_t t = KeystreamValue(a, b, i, p, selector);
            ASSERT_LE(t, top);
            ++counts[t];
            unchanged[0] += t == KeystreamValue(a + 1, b, i, p, selector);
            unchanged[1] += t == KeystreamValue(a, b + 1, i, p, selector);
            unchanged[2] += t == KeystreamValue(a, b, i + 1, p, selector);
            unchanged[3] += t == KeystreamValue(a, b, i, p + 1, selector);
        }
        const double expected = static_cast<double>(trials) / top;
        for (uint32_t v = 0; v < top; ++v) EXPECT_NEAR(expected, counts[v], expected * 0.35) << v;
        // A step of one in any input leaves the value unchanged about as often as chance would.
        for (int input = 0; input < 4; ++input) EXPECT_LT(unchanged[input], 3 * expected) << "input " << input;
    }
}

// The pass forms the keystream by a shorter route; it must give KeystreamValue's value for every input a pass meets.
TEST(Keystream, ThePassRouteGivesTheSameValues) {
    std::mt19937 random(13);
    int nearInteger = 0;
    for (int trial = 0; trial < 3000000; ++trial) {
        const uint32_t a = trial % 7 == 0 ? TOP_KEY : random() % KEY_LIMIT, b = random() % KEY_LIMIT;
        const uint32_t i = trial % 5 == 0 ? 0xFFFFFFFFu - random() % 1000 : random() % 5000000;
        const uint32_t selector = trial & 1, width = selector ? 8 : 5, p = random() % (1u << width);
        const double multiplier = i + keyed::SEED_INDEX_OFFSET;
        const double base =
            (a + keyed::SEED_FIRST_OFFSET) * (b + keyed::SEED_SECOND_OFFSET) + multiplier * keyed::SEED_PREVIOUS_OFFSET;
        const double q = ScaledRoot(a, b, i, p);
        nearInteger += q - floor(q) > 1 - 2 * keyed::GUARD_INTEGER || q - floor(q) < keyed::GUARD_INTEGER;
        ASSERT_EQ(KeystreamValue(a, b, i, p, selector), PassKeystream(base, multiplier, p, width))
            << a << " " << b << " " << i << " " << p << " w " << width;
    }
    EXPECT_GT(nearInteger, 0) << "the cases next to an integer q were reached";
}

// The steps of a pass as they are defined, one auxiliary operation at a time:
// the divisor, the keystream value, the subtraction and the rotation by division.
std::vector<uint8_t> DefinedSteps(const std::vector<uint8_t> &input, PassState state, uint32_t stop, uint32_t first,
                                  uint32_t second, uint32_t width) {
    const uint32_t n = static_cast<uint32_t>(input.size()), size = 1u << width, selector = width == 5 ? 0 : 1;
    std::vector<uint8_t> output;
    for (uint32_t i = state.index; i < stop; ++i) {
        const uint32_t d = RotationDivisor(first, second, i, state.previous, selector);
        const uint32_t t = KeystreamValue(first, second, i, state.previous, selector);
        uint32_t x = input[state.position] + size - t;
        if (x > size - 1) x -= size;
        state.previous = x / d + (x % d) * size / d;
        output.push_back(static_cast<uint8_t>(state.previous));
        state.position = NextPosition(state.position, n);
    }
    return output;
}

// Runs a step route (RunPassSteps or RunPassStepsSse2) over `input` from `state` up to `stop`.
template <typename Route>
std::vector<uint8_t> RouteSteps(Route route, const std::vector<uint8_t> &input, PassState state, uint32_t stop,
                                uint32_t first, uint32_t second, uint32_t width) {
    std::vector<uint8_t> output(stop - state.index);
    const uint32_t start = state.index;
    route([&input](uint32_t position) -> uint32_t { return input[position]; },
          [&output, start](uint32_t index, uint32_t value) { output[index - start] = static_cast<uint8_t>(value); },
          &state, stop, static_cast<uint32_t>(input.size()), first, second, width);
    EXPECT_EQ(stop, state.index);
    return output;
}

// Every step route gives the defined values: from the start of a pass, from the
// middle of one, up to the last index the SSE2 steps take and, for the portable
// steps, up to the last index of all; at the corner keys and at random ones.
TEST(PassSteps, EveryRouteGivesTheDefinedValues) {
    std::mt19937 random(17);
    const uint32_t lastIndexAfter = 0xFFFFFFFFu;
    const struct {
        uint32_t start, steps, n, first, second;
    } cases[] = {
        {0, 4096, 4096, 271828, 314159}, {0, 3000, 7, 0, 0},           {0, 3000, 1, TOP_KEY, TOP_KEY},
        {0, 2000, 2, 0, TOP_KEY},        {123456, 3000, 37, TOP_KEY, 0}, {SSE2_PASS_STOP - 3000, 3000, 16, 0, 0},
        {SSE2_PASS_STOP - 3000, 3000, 255, TOP_KEY, TOP_KEY},           {lastIndexAfter - 3000, 3000, 16, 0, 0},
    };
    for (uint32_t width : {5u, 8u}) {
        for (const auto &c : cases) {
            for (int keys = 0; keys < 2; ++keys) {
                const uint32_t first = keys ? random() % KEY_LIMIT : c.first, second = keys ? random() % KEY_LIMIT : c.second;
                std::vector<uint8_t> input(c.n);
                for (uint8_t &b : input) b = static_cast<uint8_t>(random() & ((1u << width) - 1));
                const PassState state = {c.start, static_cast<uint32_t>(random() % c.n),
                                         c.start == 0 ? 0 : static_cast<uint32_t>(random() & ((1u << width) - 1))};
                const uint32_t stop = c.start + c.steps;
                const std::vector<uint8_t> defined = DefinedSteps(input, state, stop, first, second, width);
                const auto portable = [](auto read, auto write, PassState *s, uint32_t e, uint32_t n, uint32_t a,
                                         uint32_t b, uint32_t w) { RunPassSteps(read, write, s, e, n, a, b, w); };
                ASSERT_EQ(defined, RouteSteps(portable, input, state, stop, first, second, width))
                    << "portable, width " << width << " start " << c.start << " keys " << first << " " << second;
#ifdef __SSE2__
                if (stop > SSE2_PASS_STOP) continue;
                const auto sse2 = [](auto read, auto write, PassState *s, uint32_t e, uint32_t n, uint32_t a, uint32_t b,
                                     uint32_t w) { RunPassStepsSse2(read, write, s, e, n, a, b, w); };
                ASSERT_EQ(defined, RouteSteps(sse2, input, state, stop, first, second, width))
                    << "SSE2, width " << width << " start " << c.start << " keys " << first << " " << second;
#endif
            }
        }
    }
}

// The SSE2 steps read the keystream's residue as a bit field of P - L, which
// needs consecutive P = sqrt(seed) * C * 2^w to differ by less than
// 2^(2w+15), below 2^(E-1) - 2^(w+7) with E = 25 + w. The difference grows with
// the index and shrinks with the keys, so the last index at keys 0 is the
// corner; the previous value jumps from 0 to 2^w - 1 or back.
TEST(PassSteps, ConsecutiveScaledRootsStayWithinTheSse2Margin) {
    std::mt19937 random(19);
    for (uint32_t width : {5u, 8u}) {
        const uint32_t mask = (1u << width) - 1;
        const double claimed = ldexp(1, 2 * width + 15), margin = ldexp(1, 24 + width) - ldexp(1, width + 7);
        double largest = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            const bool corner = trial < 4;
            const uint32_t a = corner ? 0 : random() % KEY_LIMIT, b = corner ? 0 : random() % KEY_LIMIT;
            const uint32_t i = corner ? SSE2_PASS_STOP - 1 : 1 + random() % (SSE2_PASS_STOP - 1);
            const uint32_t before = trial & 1 ? mask : 0, after = trial & 2 ? mask : 0;
            const double step = fabs(ScaledRoot(a, b, i, after) - ScaledRoot(a, b, i - 1, before)) * (mask + 1);
            largest = std::max(largest, step);
            ASSERT_LT(step, claimed) << "width " << width << " index " << i << " keys " << a << " " << b;
        }
        EXPECT_LT(claimed, margin);
        EXPECT_GT(largest, claimed / 2) << "the corner comes close to the claimed bound, width " << width;
    }
}

// Inverts one pass from its outputs alone: each output, read in order, fixes
// the previous value and so the keystream and rotation of the next one. That
// is why a pass with n = m is one-to-one.
std::vector<uint8_t> InvertPass(const std::vector<uint8_t> &output, uint32_t first, uint32_t second, uint32_t width) {
    const uint32_t n = static_cast<uint32_t>(output.size()), mask = (1u << width) - 1, selector = width == 5 ? 0 : 1;
    std::vector<uint8_t> input(n);
    std::vector<uint32_t> order = VisitingOrder(n, n);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t d = RotationDivisor(first, second, i, previous, selector);
        uint32_t k = 0;
        while ((1u << k) < d) ++k;
        const uint32_t v = output[i];
        const uint32_t x = ((v << k) | (v >> (width - k))) & mask;
        input[order[i]] = static_cast<uint8_t>((x + KeystreamValue(first, second, i, previous, selector)) & mask);
        previous = v;
    }
    return input;
}

TEST(ScramblePass, IsOneToOneWhenEveryPositionIsReadOnce) {
    std::mt19937 random(3);
    for (uint32_t width : {5u, 8u}) {
        for (uint32_t n : {1u, 2u, 3u, 16u, 37u}) {
            const uint32_t first = random() % KEY_LIMIT, second = random() % KEY_LIMIT;
            std::set<std::vector<uint8_t>> inputs, outputs;
            for (int trial = 0; trial < 3000; ++trial) {
                std::vector<uint8_t> in(n), out(n);
                for (uint8_t &b : in) b = static_cast<uint8_t>(random() & ((1u << width) - 1));
                ScramblePass(in.data(), n, n, first, second, width, out.data());
                for (uint8_t b : out) ASSERT_LT(b, 1u << width);
                ASSERT_EQ(in, InvertPass(out, first, second, width)) << "width " << width << " n " << n;
                inputs.insert(in);
                outputs.insert(out);
            }
            EXPECT_EQ(inputs.size(), outputs.size()) << "width " << width << " n " << n;
        }
    }
}

// Changing one input position leaves every output before its first visit
// alone and changes the output at that visit.
TEST(ScramblePass, AChangedPositionShowsFirstWhereItIsVisited) {
    std::mt19937 random(5);
    for (uint32_t width : {5u, 8u}) {
        for (uint32_t n : {1u, 2u, 5u, 6u, 16u, 40u}) {
            const uint32_t m = width == 8 ? n : 3 * n;
            const std::vector<uint32_t> order = VisitingOrder(n, m);
            for (int trial = 0; trial < 50; ++trial) {
                const uint32_t first = random() % KEY_LIMIT, second = random() % KEY_LIMIT, mask = (1u << width) - 1;
                std::vector<uint8_t> in(n), changed, out(m), outChanged(m);
                for (uint8_t &b : in) b = static_cast<uint8_t>(random() & mask);
                const uint32_t position = random() % n;
                changed = in;
                changed[position] = static_cast<uint8_t>((in[position] + 1 + random() % mask) & mask);
                ScramblePass(in.data(), n, m, first, second, width, out.data());
                ScramblePass(changed.data(), n, m, first, second, width, outChanged.data());
                const uint32_t visit = static_cast<uint32_t>(std::find(order.begin(), order.end(), position) - order.begin());
                for (uint32_t i = 0; i < visit; ++i) ASSERT_EQ(out[i], outChanged[i]) << "n " << n << " i " << i;
                ASSERT_NE(out[visit], outChanged[visit]) << "width " << width << " n " << n << " position " << position;
            }
        }
    }
}

// A keystream value of 0 or of 2^w leaves the input value as it is before the rotation.
TEST(ScramblePass, KeystreamValuesOfZeroAndTwoToTheWidthSubtractNothing) {
    const uint32_t second = 424242;
    uint32_t found[2] = {0, 0};
    bool seen[2] = {false, false};
    for (uint32_t first = 0; first < KEY_LIMIT && !(seen[0] && seen[1]); ++first) {
        const uint32_t t = KeystreamValue(first, second, 0, 0, 0);
        const int which = t == 0 ? 0 : t == 32 ? 1 : -1;
        if (which >= 0 && !seen[which]) {
            seen[which] = true;
            found[which] = first;
        }
    }
    ASSERT_TRUE(seen[0] && seen[1]) << "no first key gives a keystream value of 0 and of 32 at index 0";
    for (uint32_t first : found) {
        uint32_t k = 0;
        while ((1u << k) < RotationDivisor(first, second, 0, 0, 0)) ++k;
        for (uint8_t s = 0; s < 32; ++s) {
            uint8_t v;
            ScramblePass(&s, 1, 1, first, second, 5, &v);
            EXPECT_EQ(((s >> k) | (s << (5 - k))) & 31, v) << "first key " << first << ", s " << int(s);
        }
    }
}

TEST(EncodeBytes, RejectsItsArgumentsAndZeroesThePresentOutput) {
    const uint8_t input[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        const char *name;
        bool input, output;
        uint32_t count, first, second;
        int32_t result;
        bool zeroed;
    } cases[] = {
        {"accepted at the top keys", true, true, 16, TOP_KEY, TOP_KEY, 1, false},
        {"null input", false, true, 16, 1, 2, 0, true},
        {"first key at the limit", true, true, 16, KEY_LIMIT, 2, 0, true},
        {"second key at the limit", true, true, 16, 1, KEY_LIMIT, 0, true},
        {"key read as negative", true, true, 16, 0xFFFFFFFFu, 2, 0, true},
        {"count 0", true, true, 0, 1, 2, 0, false},
        {"null output", true, false, 16, 1, 2, 0, false},
    };
    for (const auto &c : cases) {
        uint8_t out[17];
        memset(out, 0xAA, sizeof out);
        EXPECT_EQ(c.result, EncodeBytes(c.output ? out : nullptr, c.input ? input : nullptr, c.count, c.first, c.second))
            << c.name;
        int zeros = 0, untouched = 0;
        for (int i = 0; i < 16; ++i) zeros += out[i] == 0, untouched += out[i] == 0xAA;
        if (c.zeroed) {
            EXPECT_EQ(16, zeros) << c.name;
        } else if (c.result == 0) {
            EXPECT_EQ(16, untouched) << c.name;
        }
        EXPECT_EQ(0xAA, out[16]) << c.name;
    }
}

}  // namespace
}  // namespace kelvane
