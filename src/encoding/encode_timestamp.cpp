// encode_timestamp.cpp -- EncodeDateTimeStr: a given or the current UTC time, scrambled and written as hexadecimal
#include "encoding/encode_timestamp.h"

#include <string.h>

#include "encoding/scrambler.h"
#include "platform/platform.h"

namespace kelvane {

const uint32_t TIME_BLOCK_SIZE = 16;

int32_t EncodeTimeStamp(uint8_t *scrambled, uint32_t firstKey, uint32_t secondKey, const void *time) {
    uint8_t block[TIME_BLOCK_SIZE] = {0};
    if (time != nullptr) {
        memcpy(block, time, TIME_BLOCK_SIZE);
    } else {
        SystemTime now;
        PlatformGetSystemTime(&now);
        // The SYSTEMTIME layout: eight 16-bit fields, low byte first.
        const uint16_t fields[8] = {now.year, now.month,  now.dayOfWeek, now.day,
                                    now.hour, now.minute, now.second,    now.milliseconds};
        for (int j = 0; j < 8; ++j) {
            block[2 * j] = static_cast<uint8_t>(fields[j] & 0xFF);
            block[2 * j + 1] = static_cast<uint8_t>(fields[j] >> 8);
        }
    }
    return EncodeBytes(scrambled, block, TIME_BLOCK_SIZE, firstKey, secondKey);
}

int32_t EncodeDateTimeStr(char *output, uint32_t firstKey, uint32_t secondKey, const void *time) {
    static const char HEX[] = "0123456789ABCDEF";
    if (output == nullptr) return 0;
    output[0] = '\0';
    uint8_t scrambled[TIME_BLOCK_SIZE];
    if (EncodeTimeStamp(scrambled, firstKey, secondKey, time) == 0) return 0;
    for (uint32_t i = 0; i < TIME_BLOCK_SIZE; ++i) {
        output[2 * i] = HEX[scrambled[i] >> 4];
        output[2 * i + 1] = HEX[scrambled[i] & 0xF];
    }
    output[2 * TIME_BLOCK_SIZE] = '\0';
    return static_cast<int32_t>(2 * TIME_BLOCK_SIZE);
}

}  // namespace kelvane
