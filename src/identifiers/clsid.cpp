// clsid.cpp -- writes a class identifier as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
#include "identifiers/clsid.h"

namespace kelvane {

namespace {

// Writes `digits` upper-case hexadecimal digits of value, most significant first.
char *PutHex(char *out, uint32_t value, int digits) {
    static const char HEX[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = HEX[(value >> shift) & 0xF];
    return out;
}

}  // namespace

int32_t WriteCLSID(char *output, uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
    if (output == nullptr) return 0;
    char *out = output;
    *out++ = '{';
    out = PutHex(out, first, 8);
    *out++ = '-';
    out = PutHex(out, second >> 16, 4);
    *out++ = '-';
    out = PutHex(out, second & 0xFFFF, 4);
    *out++ = '-';
    out = PutHex(out, third >> 16, 4);
    *out++ = '-';
    out = PutHex(out, third & 0xFFFF, 4);
    out = PutHex(out, fourth, 8);
    *out++ = '}';
    *out = '\0';
    return static_cast<int32_t>(out - output);
}

}  // namespace kelvane
