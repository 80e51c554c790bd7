// encode_text.cpp -- placeholder until the keyed encoding lands
#include "encoding/encode_text.h"

namespace kelvane {

int32_t Encode(char *, const char *, uint32_t, uint32_t, uint32_t) { return 0; }

}  // namespace kelvane
