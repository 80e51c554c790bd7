// clsid.h -- the 38-character text form of a class identifier
#ifndef KELVANE_IDENTIFIERS_CLSID_H
#define KELVANE_IDENTIFIERS_CLSID_H

#include <stdint.h>

namespace kelvane {

// Writes {FFFFFFFF-SSSS-ssss-TTTT-ttttDDDDDDDD}: the four numbers' 8-digit
// upper-case hexadecimal forms in argument order, with hyphens after the 8th,
// 12th, 16th and 20th digit, and a NUL, into output (39 bytes).
// Returns 38; 0 and no write when output is null.
int32_t WriteCLSID(char *output, uint32_t first, uint32_t second, uint32_t third, uint32_t fourth);

}  // namespace kelvane

#endif  // KELVANE_IDENTIFIERS_CLSID_H
