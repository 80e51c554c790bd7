/* hello.c -- calling Kelvane from C: every working export once
 *
 * Build against the import library, so the loader finds Kelvane.dll beside the program
 * (from the package's or the repository's top folder):
 *   i686-w64-mingw32-gcc -I dist/include examples/c/hello.c dist/win32/libKelvane.dll.a -o hello.exe
 *   cl /I dist\include examples\c\hello.c dist\win32\Kelvane.lib
 * Run:  hello                  codes and a class identifier
 *       hello SOURCE TARGET    also copies SOURCE to TARGET, e.g. hello C:\src\*.txt C:\dst\
 *                              (quoted in cmd, a final backslash is doubled: "C:\my dst\\")
 * The copy goes through FileCopyW with the program's UTF-16 command line, so names of every
 * script reach it whole.
 */
#include <stdio.h>
#include <windows.h>
#include <shellapi.h>

#include "kelvane.h"

int main(int argc, char **argv) {
    char clsid[KELVANE_CLSID_SIZE];
    char code[KELVANE_ENCODE_SIZE(16)];
    kelvane_char16 wideCode[KELVANE_ENCODE_SIZE(16)];
    char stamp[KELVANE_TIMESTAMP_SIZE];
    /* 2026-12-18 11:21:35.250 UTC, a Friday, as the eight 16-bit SYSTEMTIME fields:
       year, month, day of the week (0 is Sunday), day, hour, minute, second, milliseconds. */
    const uint16_t when[8] = {2026, 12, 5, 18, 11, 21, 35, 250};

    if (WriteCLSID(clsid, 0x00020906, 0x00000000, 0xC0000000, 0x00000046) != 38) {
        fprintf(stderr, "WriteCLSID failed\n");
        return 1;
    }
    printf("WriteCLSID        %s\n", clsid);

    /* Each key must be below KELVANE_KEY_LIMIT (1000000); the result is the code's length, 0 on failure. */
    if (Encode(code, "Jane Example", 16, 1234, 5678) != 16) {
        fprintf(stderr, "Encode failed\n");
        return 1;
    }
    printf("Encode            %s\n", code);

    /* EncodeW: the code of the text's UTF-8 bytes, the same on every code page; Encode's for ASCII. */
    if (EncodeW(wideCode, L"Jane Example", 16, 1234, 5678) != 16) {
        fprintf(stderr, "EncodeW failed\n");
        return 1;
    }
    printf("EncodeW           %ls\n", wideCode);
    if (EncodeW(wideCode, L"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", 16, 1234, 5678) != 16) {
        fprintf(stderr, "EncodeW failed\n");
        return 1;
    }
    printf("EncodeW Cyrillic  %ls\n", wideCode);

    if (EncodeDateTimeStr(stamp, 1234, 5678, when) != 32) {
        fprintf(stderr, "EncodeDateTimeStr failed\n");
        return 1;
    }
    printf("EncodeDateTimeStr %s\n", stamp);

    /* A null time encodes the current UTC time. */
    if (EncodeDateTimeStr(stamp, 1234, 5678, NULL) != 32) {
        fprintf(stderr, "EncodeDateTimeStr failed\n");
        return 1;
    }
    printf("EncodeDateTimeStr %s (now)\n", stamp);

    if (argc == 3) {
        /* The arguments as the system holds them, in UTF-16: argv has them in the ANSI code page. */
        int count = 0;
        wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
        if (wide == NULL || count != 3) {
            fprintf(stderr, "the command line does not hold SOURCE and TARGET\n");
            return 1;
        }
        /* 1 when the copy ran to its end; 0 leaves the files handled so far where they were put, and
           the thread's last-error value says why (80 ERROR_FILE_EXISTS, 3 ERROR_PATH_NOT_FOUND, ...). */
        if (FileCopyW(wide[1], wide[2], FILECOPY_RECURSE) != 1) {
            DWORD reason = GetLastError();  /* before any other call can change it */
            fprintf(stderr, "FileCopyW from %s to %s failed: Windows error %lu\n", argv[1], argv[2],
                    (unsigned long)reason);
            return 1;
        }
        LocalFree(wide);
        printf("FileCopyW         %s -> %s\n", argv[1], argv[2]);
    }
    return 0;
}
