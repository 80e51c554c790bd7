// time_text.h -- reading a date and time written as YYYY-MM-DDTHH:MM:SS.mmm into a SYSTEMTIME block
#ifndef KELVANE_CLI_TIME_TEXT_H
#define KELVANE_CLI_TIME_TEXT_H

#include <stdint.h>

namespace kelvane {
namespace cli {

// 0 (Sunday) to 6 (Saturday) for a date of the Gregorian calendar, also before its adoption.
int DayOfWeek(int year, int month, int day);

// Reads "YYYY-MM-DDTHH:MM:SS.mmm", optionally followed by "Z", a real date
// from 1601-01-01 to 9999-12-31, into the 16 bytes of a SYSTEMTIME: eight
// little-endian 16-bit fields, year, month, day of the week (computed), day,
// hour, minute, second, milliseconds. Returns false, with block untouched,
// for any other text.
bool ReadTimeText(const char *text, uint8_t block[16]);

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_TIME_TEXT_H
