// forwarding.h -- the Platform* definitions of a program that supplies the platform, one service at a time
//
// NativeServices forwards each service to the build's own implementation. A
// program that supplies the platform services (the library, the test double,
// the kelvane command, the paths fuzzer) derives a struct from it, or from
// another such struct, redefines as static members only the services that
// differ (a member of the same verb hides the inherited one), and expands
// KELVANE_DEFINE_PLATFORM_SERVICES(ThatStruct) once, inside namespace kelvane.
#ifndef KELVANE_PLATFORM_FORWARDING_H
#define KELVANE_PLATFORM_FORWARDING_H

#include "platform/native.h"

namespace kelvane {

struct NativeServices {
#define KELVANE_NATIVE_SERVICE(result, verb, parameters, arguments, failure) \
    static result verb parameters { return native::verb arguments; }
    KELVANE_PLATFORM_SERVICES(KELVANE_NATIVE_SERVICE)
#undef KELVANE_NATIVE_SERVICE
};

}  // namespace kelvane

// Defines every Platform<Verb> as a call of Services::<Verb>.
#define KELVANE_DEFINE_PLATFORM_SERVICE(result, verb, parameters, arguments, failure) \
    result Platform##verb parameters { return PlatformServicesInUse::verb arguments; }
#define KELVANE_DEFINE_PLATFORM_SERVICES(Services) \
    typedef Services PlatformServicesInUse;        \
    KELVANE_PLATFORM_SERVICES(KELVANE_DEFINE_PLATFORM_SERVICE)

#endif  // KELVANE_PLATFORM_FORWARDING_H
