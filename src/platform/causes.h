// causes.h -- the Windows error codes by which every build tells why a call failed
//
// The Windows layer reads them from the system; the POSIX layer maps errno
// onto them; the logic uses the few it decides itself. Only the codes the
// library reports are named here.
#ifndef KELVANE_PLATFORM_CAUSES_H
#define KELVANE_PLATFORM_CAUSES_H

#include <stdint.h>

namespace kelvane {

const uint32_t CAUSE_NONE = 0;                       // ERROR_SUCCESS
const uint32_t CAUSE_FILE_NOT_FOUND = 2;             // ERROR_FILE_NOT_FOUND
const uint32_t CAUSE_PATH_NOT_FOUND = 3;             // ERROR_PATH_NOT_FOUND
const uint32_t CAUSE_TOO_MANY_OPEN_FILES = 4;        // ERROR_TOO_MANY_OPEN_FILES
const uint32_t CAUSE_ACCESS_DENIED = 5;              // ERROR_ACCESS_DENIED
const uint32_t CAUSE_NOT_ENOUGH_MEMORY = 8;          // ERROR_NOT_ENOUGH_MEMORY
const uint32_t CAUSE_NOT_SAME_DEVICE = 17;           // ERROR_NOT_SAME_DEVICE
const uint32_t CAUSE_WRITE_PROTECT = 19;             // ERROR_WRITE_PROTECT
const uint32_t CAUSE_NOT_READY = 21;                 // ERROR_NOT_READY
const uint32_t CAUSE_GEN_FAILURE = 31;               // ERROR_GEN_FAILURE
const uint32_t CAUSE_SHARING_VIOLATION = 32;         // ERROR_SHARING_VIOLATION
const uint32_t CAUSE_LOCK_VIOLATION = 33;            // ERROR_LOCK_VIOLATION
const uint32_t CAUSE_HANDLE_DISK_FULL = 39;          // ERROR_HANDLE_DISK_FULL
const uint32_t CAUSE_NOT_SUPPORTED = 50;             // ERROR_NOT_SUPPORTED
const uint32_t CAUSE_FILE_EXISTS = 80;               // ERROR_FILE_EXISTS
const uint32_t CAUSE_INVALID_PARAMETER = 87;         // ERROR_INVALID_PARAMETER
const uint32_t CAUSE_DISK_FULL = 112;                // ERROR_DISK_FULL
const uint32_t CAUSE_INVALID_NAME = 123;             // ERROR_INVALID_NAME
const uint32_t CAUSE_DIR_NOT_EMPTY = 145;            // ERROR_DIR_NOT_EMPTY
const uint32_t CAUSE_BUSY = 170;                     // ERROR_BUSY
const uint32_t CAUSE_ALREADY_EXISTS = 183;           // ERROR_ALREADY_EXISTS
const uint32_t CAUSE_FILENAME_EXCED_RANGE = 206;     // ERROR_FILENAME_EXCED_RANGE
const uint32_t CAUSE_DIRECTORY = 267;                // ERROR_DIRECTORY
const uint32_t CAUSE_DIRECTORY_NOT_SUPPORTED = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
const uint32_t CAUSE_NO_UNICODE_TRANSLATION = 1113;  // ERROR_NO_UNICODE_TRANSLATION
const uint32_t CAUSE_TOO_MANY_LINKS = 1142;          // ERROR_TOO_MANY_LINKS
const uint32_t CAUSE_CANCELLED = 1223;               // ERROR_CANCELLED
const uint32_t CAUSE_CANT_RESOLVE_FILENAME = 1921;   // ERROR_CANT_RESOLVE_FILENAME

}  // namespace kelvane

#endif  // KELVANE_PLATFORM_CAUSES_H
