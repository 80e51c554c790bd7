// encode_timestamp.cpp -- placeholder until the keyed encoding lands
#include "encoding/encode_timestamp.h"

namespace kelvane {

int32_t EncodeDateTimeStr(char *, uint32_t, uint32_t, const void *) { return 0; }

}  // namespace kelvane
