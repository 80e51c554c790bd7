// clock.cpp -- the current UTC time from the system's real-time clock, in the SYSTEMTIME layout
#include <time.h>

#include "platform/native.h"
#include "platform/posix/layer.h"
#include "platform/posix/system.h"

namespace kelvane {
namespace posix {

struct timespec RealTimeNow() {
    struct timespec now;
    if (sys::clock_gettime(CLOCK_REALTIME, &now) != 0) now = {0, 0};
    return now;
}

}  // namespace posix

namespace native {

void GetSystemTime(SystemTime *out) {
    const struct timespec now = posix::RealTimeNow();
    struct tm utc;
    gmtime_r(&now.tv_sec, &utc);
    out->year = static_cast<uint16_t>(utc.tm_year + 1900);
    out->month = static_cast<uint16_t>(utc.tm_mon + 1);
    out->dayOfWeek = static_cast<uint16_t>(utc.tm_wday);
    out->day = static_cast<uint16_t>(utc.tm_mday);
    out->hour = static_cast<uint16_t>(utc.tm_hour);
    out->minute = static_cast<uint16_t>(utc.tm_min);
    out->second = static_cast<uint16_t>(utc.tm_sec);
    out->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

}  // namespace native
}  // namespace kelvane
