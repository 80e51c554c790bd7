// code_page.h -- a command-line text as the bytes of a Windows code page, the form an installer passes; UTF-8 output on a Windows console
#ifndef KELVANE_CLI_CODE_PAGE_H
#define KELVANE_CLI_CODE_PAGE_H

#include <stdint.h>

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

// On Windows, when stdout or stderr is a console, has the console show the tool's UTF-8 output
// until the tool exits; elsewhere, and when both are files or pipes, does nothing.
void ShowUtf8OnConsole();

}  // namespace cli
}  // namespace kelvane

#endif  // KELVANE_CLI_CODE_PAGE_H
