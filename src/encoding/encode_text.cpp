// encode_text.cpp -- Encode: the 5-bit scrambler over a text, written in the 32-character alphabet
#include "encoding/encode_text.h"

#include "encoding/scrambler.h"

namespace kelvane {

int32_t Encode(char *output, const char *text, uint32_t length, uint32_t firstKey, uint32_t secondKey) {
    if (output == nullptr) return 0;
    output[0] = '\0';
    if (text == nullptr || length == 0 || firstKey >= KEY_LIMIT || secondKey >= KEY_LIMIT) return 0;
    // Only the first `length` characters take part, so counting stops there.
    uint32_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    if (n == 0) return 0;
    RunScramblePass([text](uint32_t position) { return CharToSymbol(text[position]); },
                    [output](uint32_t index, uint32_t value) { output[index] = SymbolToChar(value); }, n, length,
                    firstKey, secondKey, 5);
    output[length] = '\0';
    return static_cast<int32_t>(length);
}

}  // namespace kelvane
