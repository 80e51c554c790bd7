// direct.cpp -- the library's platform services: straight to the build's own implementation
#include "platform/forwarding.h"

namespace kelvane {

KELVANE_DEFINE_PLATFORM_SERVICES(NativeServices)

}  // namespace kelvane
