// utf16.h -- UTF-16 texts to and from the UTF-8 path texts the logic and the layers work on
//
// A lone surrogate, which Windows names and host strings may hold, takes its
// generalised three-byte form (as a code point of its own), so every UTF-16
// text converts whole and back. A byte that starts no complete sequence is
// one character of its own wherever characters are counted.
#ifndef KELVANE_TEXT_UTF16_H
#define KELVANE_TEXT_UTF16_H

#include <stdint.h>

namespace kelvane {

// The most bytes one UTF-16 unit takes in UTF-8 (a surrogate pair, two units, takes four).
const uint32_t UTF8_BYTES_PER_UNIT = 3;

// The length in bytes of the character at the start of text: a whole UTF-8
// sequence (surrogates in their generalised form included), otherwise 1.
// `code` receives its code point, or the byte itself for a byte outside a sequence.
uint32_t CharacterLength(const char *text, uint32_t *code);
inline uint32_t CharacterLength(const char *text) {
    uint32_t code;
    return CharacterLength(text, &code);
}

// Whether text counts more than `limit` UTF-16 units: two for a character past
// U+FFFF, one for every other character (and for each byte outside a sequence).
bool LongerThanUnits(const char *text, uint32_t limit);

// Writes the UTF-8 form of one code point below 0x110000 to out (room for 4 bytes); returns its length.
uint32_t PutUtf8(uint32_t code, char *out);

// The code point at *text, a non-NUL UTF-16 unit, stepping *text past it: a
// surrogate pair gives one code point, a lone surrogate its own value.
template <typename Unit>
uint32_t NextCodePoint(const Unit **text) {
    const Unit *at = *text;
    uint32_t code = static_cast<uint16_t>(at[0]);
    const uint32_t next = static_cast<uint16_t>(at[1]);
    if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
        ++at;
    }
    *text = at + 1;
    return code;
}

// The UTF-8 form of the NUL-terminated UTF-16 text into out (capacity bytes,
// NUL included). Returns the bytes written; 0 with out empty when it does not fit.
template <typename Unit>
uint32_t Utf16ToUtf8(const Unit *text, char *out, uint32_t capacity) {
    if (capacity == 0) return 0;
    uint32_t length = 0;
    while (*text != 0) {
        const uint32_t code = NextCodePoint(&text);
        char bytes[4];
        const uint32_t size = PutUtf8(code, bytes);
        if (length + size >= capacity) {
            out[0] = '\0';
            return 0;
        }
        for (uint32_t i = 0; i < size; ++i) out[length++] = bytes[i];
    }
    out[length] = '\0';
    return length;
}

// The UTF-16 form of the NUL-terminated UTF-8 text into out (capacity units,
// NUL included). Returns the units written; 0 with out empty when it does not
// fit or text holds a byte outside a sequence (no UTF-16 text has that form),
// unless a `replacement` is given: each such byte is then that character.
template <typename Unit>
uint32_t Utf8ToUtf16(const char *text, Unit *out, uint32_t capacity, uint32_t replacement = 0) {
    if (capacity == 0) return 0;
    uint32_t length = 0;
    while (*text != '\0') {
        uint32_t code;
        const uint32_t size = CharacterLength(text, &code);
        const bool whole = size > 1 || static_cast<unsigned char>(*text) < 0x80;
        if (!whole && replacement != 0) code = replacement;
        const uint32_t units = code > 0xFFFF ? 2 : 1;
        if ((!whole && replacement == 0) || length + units >= capacity) {
            out[0] = 0;
            return 0;
        }
        if (units == 2) {
            out[length++] = static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
            out[length++] = static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out[length++] = static_cast<Unit>(code);
        }
        text += size;
    }
    out[length] = 0;
    return length;
}

// The length of a NUL-terminated UTF-16 text, counted up to limit + 1 units.
template <typename Unit>
uint32_t BoundedLength(const Unit *text, uint32_t limit) {
    uint32_t length = 0;
    while (length <= limit && text[length] != 0) ++length;
    return length;
}

}  // namespace kelvane

#endif  // KELVANE_TEXT_UTF16_H
