// encode_text.cpp -- Encode and EncodeW: the 5-bit scrambler over a text, written in the 32-character alphabet
#include "encoding/encode_text.h"

#include "encoding/scrambler.h"
#include "platform/platform.h"
#include "text/utf16.h"

namespace kelvane {
namespace {

// The code of the first n bytes of `bytes` (n >= 1), `length` characters into output.
template <typename Unit>
int32_t WriteCode(Unit *output, const char *bytes, uint32_t n, uint32_t length, uint32_t firstKey, uint32_t secondKey) {
    RunScramblePass([bytes](uint32_t position) { return CharToSymbol(bytes[position]); },
                    [output](uint32_t index, uint32_t value) { output[index] = static_cast<Unit>(SymbolToChar(value)); },
                    n, length, firstKey, secondKey, 5);
    output[length] = 0;
    return static_cast<int32_t>(length);
}

// Writes at most `limit` bytes of the UTF-8 form of text to out (no NUL); returns how many.
uint32_t Utf8Prefix(const kelvane_char16 *text, char *out, uint32_t limit) {
    uint32_t n = 0;
    while (*text != 0 && n < limit) {
        char bytes[4];
        const uint32_t size = PutUtf8(NextCodePoint(&text), bytes);
        for (uint32_t i = 0; i < size && n < limit; ++i) out[n++] = bytes[i];
    }
    return n;
}

}  // namespace

int32_t Encode(char *output, const char *text, uint32_t length, uint32_t firstKey, uint32_t secondKey) {
    if (output == nullptr) return 0;
    output[0] = '\0';
    if (text == nullptr || length == 0 || firstKey >= KEY_LIMIT || secondKey >= KEY_LIMIT) return 0;
    // Only the first `length` characters take part, so counting stops there.
    uint32_t n = 0;
    while (n < length && text[n] != '\0') ++n;
    if (n == 0) return 0;
    return WriteCode(output, text, n, length, firstKey, secondKey);
}

// Only the first `length` bytes of the text's UTF-8 form take part; they are
// written to a small buffer on the stack, or to scratch memory for a long code.
int32_t EncodeW(kelvane_char16 *output, const kelvane_char16 *text, uint32_t length, uint32_t firstKey,
                uint32_t secondKey) {
    if (output == nullptr) return 0;
    output[0] = 0;
    if (text == nullptr || length == 0 || firstKey >= KEY_LIMIT || secondKey >= KEY_LIMIT) return 0;
    char small[256];
    char *bytes = length <= sizeof small ? small : static_cast<char *>(PlatformAllocScratch(length));
    if (bytes == nullptr) return 0;
    const uint32_t n = Utf8Prefix(text, bytes, length);
    const int32_t result = n == 0 ? 0 : WriteCode(output, bytes, n, length, firstKey, secondKey);
    if (bytes != small) PlatformFreeScratch(bytes);
    return result;
}

}  // namespace kelvane
