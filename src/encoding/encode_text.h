// encode_text.h -- Encode: a keyed code of a chosen length over the 32-symbol alphabet
#ifndef KELVANE_ENCODING_ENCODE_TEXT_H
#define KELVANE_ENCODING_ENCODE_TEXT_H

#include <stdint.h>

#include "kelvane.h"

namespace kelvane {

// The contract is the export's, stated in kelvane.h.
int32_t Encode(char *output, const char *text, uint32_t length, uint32_t firstKey, uint32_t secondKey);
int32_t EncodeW(kelvane_char16 *output, const kelvane_char16 *text, uint32_t length, uint32_t firstKey,
                uint32_t secondKey);

}  // namespace kelvane

#endif  // KELVANE_ENCODING_ENCODE_TEXT_H
