// native.h -- the build's own implementation of the platform services
//
// platform/win32 or platform/posix defines these, one for one with the
// Platform* functions of platform.h, whose contracts they keep, and are
// declared from the same table. direct.cpp forwards to them in the
// library (through platform/forwarding.h); the test double forwards to them
// after recording the call.
//
// <windows.h> defines CreateDirectory, MoveFile, CopyFile, DeleteFile and
// RemoveDirectory as macros for their A and W forms, which would rename these
// declarations. Files that include it do so before this header, which removes
// the macros; the Windows layer then calls the kernel's functions by their W names.
#ifndef KELVANE_PLATFORM_NATIVE_H
#define KELVANE_PLATFORM_NATIVE_H

#include "platform/platform.h"

#undef CreateDirectory
#undef MoveFile
#undef CopyFile
#undef DeleteFile
#undef RemoveDirectory

namespace kelvane {
namespace native {

#define KELVANE_DECLARE_NATIVE_SERVICE(result, verb, parameters, arguments, failure) result verb parameters;
KELVANE_PLATFORM_SERVICES(KELVANE_DECLARE_NATIVE_SERVICE)
#undef KELVANE_DECLARE_NATIVE_SERVICE

}  // namespace native
}  // namespace kelvane

#endif  // KELVANE_PLATFORM_NATIVE_H
