// utf16.cpp -- reading and writing one UTF-8 character, and counting a text in UTF-16 units
#include "text/utf16.h"

namespace kelvane {

uint32_t CharacterLength(const char *text, uint32_t *code) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(text);
    *code = b[0];
    if (b[0] < 0xC2 || b[0] > 0xF4) return 1;
    uint32_t size = b[0] < 0xE0 ? 2 : b[0] < 0xF0 ? 3 : 4;
    // The second byte's range rules out overlong forms and code points past U+10FFFF.
    const unsigned char low = b[0] == 0xE0 ? 0xA0 : b[0] == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b[0] == 0xF4 ? 0x8F : 0xBF;
    if (b[1] < low || b[1] > high) return 1;
    uint32_t value = b[0] & (0x7F >> size);
    for (uint32_t i = 1; i < size; ++i) {
        if ((b[i] & 0xC0) != 0x80) return 1;
        value = (value << 6) | (b[i] & 0x3F);
    }
    *code = value;
    return size;
}

bool LongerThanUnits(const char *text, uint32_t limit) {
    uint32_t units = 0;
    while (*text != '\0') {
        uint32_t code;
        text += CharacterLength(text, &code);
        units += code > 0xFFFF ? 2 : 1;
        if (units > limit) return true;
    }
    return false;
}

uint32_t PutUtf8(uint32_t code, char *out) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

}  // namespace kelvane
