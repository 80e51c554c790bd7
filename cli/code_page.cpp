// code_page.cpp -- command-line texts into Windows code pages: iconv on POSIX systems, the code page API on Windows
#include "code_page.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

#include <string.h>

#include <vector>

namespace kelvane {
namespace cli {

bool IsPlainAscii(const char *text) {
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    }
    return true;
}

#if defined(_WIN32)

CodePageText ToCodePage(const char *text, uint32_t page) {
    CodePageText out{Conversion::UNKNOWN_PAGE, std::string(), 0};
    if (!IsValidCodePage(page)) return out;
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(wideLength > 0 ? wideLength : 1));
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), wideLength);
    // One character at a time (a surrogate pair is one), so that the first unmappable one can be named.
    for (size_t i = 0; wide[i] != L'\0';) {
        int units = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && wide[i + 1] != L'\0') ? 2 : 1;
        char bytes[8];
        BOOL usedDefault = FALSE;
        int written = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide[i], units, bytes, sizeof bytes, nullptr,
                                          &usedDefault);
        if (written <= 0 || usedDefault) {
            out.result = Conversion::UNMAPPABLE;
            out.character = units == 2 ? 0x10000 + ((wide[i] - 0xD800u) << 10) + (wide[i + 1] - 0xDC00u) : wide[i];
            return out;
        }
        out.bytes.append(bytes, static_cast<size_t>(written));
        i += static_cast<size_t>(units);
    }
    out.result = Conversion::DONE;
    return out;
}

#else

namespace {

// Converts `size` bytes at `in` with `converter`; false when it stops at a character.
bool Convert(iconv_t converter, const char *in, size_t size, std::string *out) {
    char buffer[64];
    char *from = const_cast<char *>(in);
    while (size > 0) {
        char *to = buffer;
        size_t room = sizeof buffer;
        size_t done = iconv(converter, &from, &size, &to, &room);
        out->append(buffer, static_cast<size_t>(to - buffer));
        if (done == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
}

// iconv's name for a Windows code page: CP and the number, but for the ISO 8859 pages and UTF-8.
std::string IconvName(uint32_t page) {
    if (page >= 28591 && page <= 28599) return "ISO-8859-" + std::to_string(page - 28590);
    if (page == 28603 || page == 28605) return "ISO-8859-" + std::to_string(page - 28590);
    if (page == 65001) return "UTF-8";
    return "CP" + std::to_string(page);
}

}  // namespace

CodePageText ToCodePage(const char *text, uint32_t page) {
    CodePageText out{Conversion::UNKNOWN_PAGE, std::string(), 0};
    std::string name = IconvName(page);
    iconv_t toPage = iconv_open(name.c_str(), "UTF-32LE");
    if (toPage == reinterpret_cast<iconv_t>(-1)) return out;
    iconv_t fromUtf8 = iconv_open("UTF-32LE", "UTF-8");
    std::string characters;
    if (!Convert(fromUtf8, text, strlen(text), &characters)) {
        out.result = Conversion::NOT_UTF8;
    } else {
        // One character at a time, so that the first unmappable one can be named.
        out.result = Conversion::DONE;
        for (size_t i = 0; i + 4 <= characters.size(); i += 4) {
            if (!Convert(toPage, &characters[i], 4, &out.bytes)) {
                const unsigned char *c = reinterpret_cast<const unsigned char *>(&characters[i]);
                out.character = c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24;
                out.result = Conversion::UNMAPPABLE;
                out.bytes.clear();
                break;
            }
        }
    }
    iconv_close(fromUtf8);
    iconv_close(toPage);
    return out;
}

#endif

}  // namespace cli
}  // namespace kelvane
