// encode_timestamp.h -- EncodeDateTimeStr: a keyed 32-digit hexadecimal code of a date and time
#ifndef KELVANE_ENCODING_ENCODE_TIMESTAMP_H
#define KELVANE_ENCODING_ENCODE_TIMESTAMP_H

#include <stdint.h>

namespace kelvane {

// The contract is the export's, stated in kelvane.h.
int32_t EncodeDateTimeStr(char *output, uint32_t firstKey, uint32_t secondKey, const void *time);

}  // namespace kelvane

#endif  // KELVANE_ENCODING_ENCODE_TIMESTAMP_H
