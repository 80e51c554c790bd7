// code_page.cpp -- command-line texts into Windows code pages (iconv on POSIX systems, the code page API on Windows), and UTF-8 text onto a Windows console
#include "code_page.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <errno.h>
#include <iconv.h>
#endif

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "text/utf16.h"

namespace kelvane {
namespace cli {

bool IsPlainAscii(const char *text) {
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    }
    return true;
}

#if defined(_WIN32)

namespace {

// The bytes of `count` UTF-16 units (one character) in `page`; -1 when the page has no exact bytes for it.
int ExactBytes(uint32_t page, const wchar_t *units, int count, char *bytes, int room) {
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, units, count, bytes, room, nullptr, &usedDefault);
    if (written > 0) return usedDefault ? -1 : written;
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_FLAGS && error != ERROR_INVALID_PARAMETER) return -1;
    // UTF-8, GB18030 and the ISO 2022 pages take neither the flag nor the check: there the bytes
    // must convert back to the same character.
    written = WideCharToMultiByte(page, 0, units, count, bytes, room, nullptr, nullptr);
    if (written <= 0) return -1;
    wchar_t back[8];
    int backCount = MultiByteToWideChar(page, 0, bytes, written, back, 8);
    if (backCount != count || wmemcmp(back, units, static_cast<size_t>(count)) != 0) return -1;
    return written;
}

// The console behind stream, or null when stream is a file or a pipe.
HANDLE ConsoleOf(FILE *stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

CodePageText ToCodePage(const char *text, uint32_t page) {
    CodePageText out{Conversion::UNKNOWN_PAGE, std::string(), 0};
    if (!IsValidCodePage(page)) return out;
    std::vector<wchar_t> wide(strlen(text) + 1);
    if (Utf8ToUtf16(text, wide.data(), static_cast<uint32_t>(wide.size())) == 0 && text[0] != '\0') {
        out.result = Conversion::NOT_UTF8;
        return out;
    }
    // One character at a time (a surrogate pair is one), so that the first unmappable one can be named.
    for (size_t i = 0; wide[i] != L'\0';) {
        int units = (wide[i] >= 0xD800 && wide[i] < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) ? 2 : 1;
        char bytes[16];
        int written = ExactBytes(page, &wide[i], units, bytes, sizeof bytes);
        if (written < 0) {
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

// The C runtime would take the bytes for the console's code page: a console is given UTF-16.
void WriteText(FILE *stream, const std::string &text) {
    HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    fflush(stream);
    std::vector<wchar_t> wide(text.size() + 1);
    uint32_t units = Utf8ToUtf16(text.c_str(), wide.data(), static_cast<uint32_t>(wide.size()));
    DWORD written;
    WriteConsoleW(console, wide.data(), units, &written, nullptr);
}

FILE *HoldFor(FILE *stream) {
    wchar_t directory[MAX_PATH + 1], name[MAX_PATH + 1];
    if (ConsoleOf(stream) == nullptr || GetTempPathW(MAX_PATH + 1, directory) == 0 ||
        GetTempFileNameW(directory, L"kel", 0, name) == 0)
        return stream;
    // "D": the file is deleted when it is closed.
    FILE *hold = _wfopen(name, L"w+bD");
    return hold != nullptr ? hold : stream;
}

void ReleaseHold(FILE *hold, FILE *stream) {
    if (hold == stream) return;
    std::string text;
    char buffer[4096];
    rewind(hold);
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, hold)) > 0;) text.append(buffer, got);
    fclose(hold);
    WriteText(stream, text);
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

// On POSIX systems the bytes go to a terminal as they are.
void WriteText(FILE *stream, const std::string &text) { fwrite(text.data(), 1, text.size(), stream); }

FILE *HoldFor(FILE *stream) { return stream; }

void ReleaseHold(FILE *, FILE *) {}

#endif

}  // namespace cli
}  // namespace kelvane
