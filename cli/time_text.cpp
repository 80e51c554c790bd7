// time_text.cpp -- reading a date and time written as YYYY-MM-DDTHH:MM:SS.mmm into a SYSTEMTIME block
#include "time_text.h"

namespace kelvane {
namespace cli {

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly `count` decimal digits at text; false when any is missing.
bool ReadDigits(const char *text, int count, int *value) {
    int result = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        result = result * 10 + (text[i] - '0');
    }
    *value = result;
    return true;
}

void PutField(uint8_t *block, int index, int value) {
    block[2 * index] = static_cast<uint8_t>(value & 0xFF);
    block[2 * index + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

int DayOfWeek(int year, int month, int day) {
    // Each month's offset from March, counting January and February with the year before.
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

bool ReadTimeText(const char *text, uint8_t block[16]) {
    if (text == nullptr) return false;
    // Field positions in "YYYY-MM-DDTHH:MM:SS.mmm" and the separator before each.
    struct Field {
        int offset, digits;
        char before;
    };
    static const Field fields[7] = {{0, 4, 0},   {5, 2, '-'},  {8, 2, '-'}, {11, 2, 'T'},
                                    {14, 2, ':'}, {17, 2, ':'}, {20, 3, '.'}};
    int value[7];
    for (int i = 0; i < 7; ++i) {
        const Field &field = fields[i];
        if (field.before != 0 && text[field.offset - 1] != field.before) return false;
        if (!ReadDigits(text + field.offset, field.digits, &value[i])) return false;
    }
    if (!(text[23] == '\0' || (text[23] == 'Z' && text[24] == '\0'))) return false;

    const int year = value[0], month = value[1], day = value[2];
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (value[3] > 23 || value[4] > 59 || value[5] > 59) return false;

    PutField(block, 0, year);
    PutField(block, 1, month);
    PutField(block, 2, DayOfWeek(year, month, day));
    PutField(block, 3, day);
    PutField(block, 4, value[3]);
    PutField(block, 5, value[4]);
    PutField(block, 6, value[5]);
    PutField(block, 7, value[6]);
    return true;
}

}  // namespace cli
}  // namespace kelvane
