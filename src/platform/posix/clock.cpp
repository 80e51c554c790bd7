// clock.cpp -- the current UTC time from clock_gettime, in the SYSTEMTIME layout
#include <time.h>

#include "platform/native.h"

namespace kelvane {
namespace native {

void GetSystemTime(SystemTime *out) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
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
