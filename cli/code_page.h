// code_page.h -- a command-line text as the bytes of a Windows code page, the form an installer passes; UTF-8 text on a Windows console
#ifndef KELVANE_CLI_CODE_PAGE_H
#define KELVANE_CLI_CODE_PAGE_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace kelvane {
namespace cli {

enum class Conversion { DONE, UNKNOWN_PAGE, NOT_UTF8, UNMAPPABLE };

struct CodePageText {
    Conversion result;
    std::string bytes;   // the text in the page, when DONE
    uint32_t character;  // the first character the page cannot hold, when UNMAPPABLE
};

// Whether every byte of `text` is below 0x80: the same bytes in every ANSI code page.
bool IsPlainAscii(const char *text);

// Converts a UTF-8 text of the command line into code page `page` (1252, 1250, 1251, ...). A
// character the page has no byte for is UNMAPPABLE: no look-alike is put in its place.
CodePageText ToCodePage(const char *text, uint32_t page);

// Writes a UTF-8 text to stream: to a Windows console as its characters (whatever the console's
// code page), to a file, a pipe or a POSIX terminal as the bytes themselves.
void WriteText(FILE *stream, const std::string &text);

// Where lines meant for stream are to be written with fprintf: stream itself, or, when it is a
// Windows console, a temporary file whose text ReleaseHold then writes to it with WriteText.
FILE *HoldFor(FILE *stream);
void ReleaseHold(FILE *hold, FILE *stream);

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_CODE_PAGE_H
