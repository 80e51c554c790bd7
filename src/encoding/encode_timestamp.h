// encode_timestamp.h -- EncodeDateTimeStr: a keyed 32-digit hexadecimal code of a date and time
#ifndef KELVANE_ENCODING_ENCODE_TIMESTAMP_H
#define KELVANE_ENCODING_ENCODE_TIMESTAMP_H

#include <stdint.h>

namespace kelvane {

// Scrambles the 16-byte SYSTEMTIME at `time` (the current UTC time when null)
// into `scrambled` (16 bytes) with EncodeBytes, and returns its result: 1, or
// 0 with `scrambled` zeroed when a key is KEY_LIMIT or more.
int32_t EncodeTimeStamp(uint8_t *scrambled, uint32_t firstKey, uint32_t secondKey, const void *time);

// The contract is the export's, stated in kelvane.h.
int32_t EncodeDateTimeStr(char *output, uint32_t firstKey, uint32_t secondKey, const void *time);

}  // namespace kelvane

#endif  // KELVANE_ENCODING_ENCODE_TIMESTAMP_H
