// clock.cpp -- the current UTC time from the Windows clock
#include <windows.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

static_assert(sizeof(SYSTEMTIME) == sizeof(SystemTime), "SYSTEMTIME layout");

void GetSystemTime(SystemTime *time) { ::GetSystemTime(reinterpret_cast<SYSTEMTIME *>(time)); }

}  // namespace native
}  // namespace kelvane
