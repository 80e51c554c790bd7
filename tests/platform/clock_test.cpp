// clock_test.cpp -- the platform clock gives the current UTC time in the SYSTEMTIME layout
#include <gtest/gtest.h>

#include <chrono>

#include "platform/platform.h"

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

TEST(PlatformClock, GivesTheCurrentUtcTimeWithItsWeekday) {
    using namespace std::chrono;
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    kelvane::SystemTime time;
    kelvane::PlatformGetSystemTime(&time);
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

    ASSERT_GE(time.month, 1);
    ASSERT_LE(time.month, 12);
    ASSERT_GE(time.day, 1);
    ASSERT_LE(time.day, 31);
    EXPECT_LE(time.hour, 23);
    EXPECT_LE(time.minute, 59);
    EXPECT_LE(time.second, 59);
    EXPECT_LE(time.milliseconds, 999);
    const int64_t days = DaysFromCivil(time.year, time.month, time.day);
    const int64_t reading = ((days * 24 + time.hour) * 60 + time.minute) * 60000 + time.second * 1000 + time.milliseconds;
    // The system clock and the platform clock may round differently: allow a little either way.
    EXPECT_GE(reading, before - 20);
    EXPECT_LE(reading, after + 20);
    // 1970-01-01 was a Thursday; Sunday is 0.
    EXPECT_EQ((days % 7 + 7 + 4) % 7, time.dayOfWeek);
}

}  // namespace
