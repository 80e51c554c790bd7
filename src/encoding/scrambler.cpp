// scrambler.cpp -- IntPower, the pass over plain values, and the 8-bit block variant
#include "encoding/scrambler.h"

#include <string.h>

namespace kelvane {

uint32_t IntPower(uint32_t base, uint32_t exponent) {
    uint32_t result = 1;
    while (exponent-- > 0) result *= base;
    return result;
}

void ScramblePass(const uint8_t *input, uint32_t n, uint32_t m, uint32_t firstKey, uint32_t secondKey,
                  uint32_t width, uint8_t *output) {
    RunScramblePass([input](uint32_t position) -> uint32_t { return input[position]; },
                    [output](uint32_t index, uint32_t value) { output[index] = static_cast<uint8_t>(value); }, n, m,
                    firstKey, secondKey, width);
}

int32_t EncodeBytes(uint8_t *output, const uint8_t *input, uint32_t count, uint32_t firstKey, uint32_t secondKey) {
    if (input == nullptr || output == nullptr || count == 0 || firstKey >= KEY_LIMIT || secondKey >= KEY_LIMIT) {
        if (output != nullptr && count != 0) memset(output, 0, count);
        return 0;
    }
    ScramblePass(input, count, count, firstKey, secondKey, 8, output);
    return 1;
}

}  // namespace kelvane
