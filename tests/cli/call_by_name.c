/* call_by_name.c -- loads Kelvane.dll by name and runs the cases of a file through its exports
 *
 * usage: call_by_name DLL CASES
 * Each line of CASES is one call; one line of output answers it:
 *   E LENGTH K1 K2 TEXT                  Encode (TEXT is the rest of the line)
 *   W LENGTH K1 K2 TEXT                  EncodeW (TEXT is UTF-8, given to it as UTF-16)
 *   T YEAR MONTH DAY HH MM SS MS K1 K2   EncodeDateTimeStr; the day of the week is Windows' own
 *   C A B C D                            WriteCLSID, hexadecimal numbers
 * A call that fails answers with its result, as "0:" and the output text.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int(WINAPI *EncodeCall)(char *, const char *, unsigned, unsigned, unsigned);
typedef int(WINAPI *EncodeWideCall)(wchar_t *, const wchar_t *, unsigned, unsigned, unsigned);
typedef int(WINAPI *TimestampCall)(char *, unsigned, unsigned, const void *);
typedef int(WINAPI *ClsidCall)(char *, unsigned, unsigned, unsigned, unsigned);

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: call_by_name DLL CASES\n");
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    EncodeCall encode = (EncodeCall)(void *)GetProcAddress(module, "Encode");
    TimestampCall timestamp = (TimestampCall)(void *)GetProcAddress(module, "EncodeDateTimeStr");
    ClsidCall clsid = (ClsidCall)(void *)GetProcAddress(module, "WriteCLSID");
    EncodeWideCall encodeWide = (EncodeWideCall)(void *)GetProcAddress(module, "EncodeW");
    if (encode == NULL || timestamp == NULL || clsid == NULL || encodeWide == NULL) {
        fprintf(stderr, "an export is missing from %s\n", argv[1]);
        return 1;
    }
    FILE *cases = fopen(argv[2], "rb");
    if (cases == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    static char line[4096];
    while (fgets(line, sizeof line, cases) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        char *output = NULL;
        int result = 0;
        if (line[0] == 'E' || line[0] == 'W') {
            /* Three numbers, each after one space; the text follows the third one's space. */
            unsigned long number[3];
            char *at = line + 1;
            int i;
            for (i = 0; i < 3 && *at == ' '; ++i) number[i] = strtoul(at + 1, &at, 10);
            if (i < 3 || *at != ' ') break;
            output = (char *)calloc(number[0] + 1, 1);
            if (line[0] == 'E') {
                result = encode(output, at + 1, (unsigned)number[0], (unsigned)number[1], (unsigned)number[2]);
            } else {
                static wchar_t text[4096];
                wchar_t *code = (wchar_t *)calloc(number[0] + 1, sizeof(wchar_t));
                unsigned long k;
                if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, at + 1, -1, text, 4096) == 0) break;
                result = encodeWide(code, text, (unsigned)number[0], (unsigned)number[1], (unsigned)number[2]);
                /* The code's characters are ASCII: one byte each. */
                for (k = 0; k < number[0] && code[k] != 0; ++k) output[k] = (char)code[k];
                free(code);
            }
        } else if (line[0] == 'T') {
            unsigned field[7], first, second;
            if (sscanf(line, "T %u %u %u %u %u %u %u %u %u", &field[0], &field[1], &field[2], &field[3], &field[4],
                       &field[5], &field[6], &first, &second) != 9)
                break;
            SYSTEMTIME given = {0}, normal;
            FILETIME asFileTime;
            given.wYear = (WORD)field[0];
            given.wMonth = (WORD)field[1];
            given.wDay = (WORD)field[2];
            given.wHour = (WORD)field[3];
            given.wMinute = (WORD)field[4];
            given.wSecond = (WORD)field[5];
            given.wMilliseconds = (WORD)field[6];
            /* The round trip through FILETIME fills in the day of the week. */
            if (!SystemTimeToFileTime(&given, &asFileTime) || !FileTimeToSystemTime(&asFileTime, &normal)) break;
            output = (char *)calloc(33, 1);
            result = timestamp(output, first, second, &normal);
        } else if (line[0] == 'C') {
            unsigned number[4];
            if (sscanf(line, "C %x %x %x %x", &number[0], &number[1], &number[2], &number[3]) != 4) break;
            output = (char *)calloc(39, 1);
            result = clsid(output, number[0], number[1], number[2], number[3]);
        } else {
            break;
        }
        if (result > 0 && (size_t)result == strlen(output)) {
            printf("%s\n", output);
        } else {
            printf("%d:%s\n", result, output);
        }
        free(output);
    }
    if (!feof(cases)) {
        fprintf(stderr, "bad case line: %s\n", line);
        return 2;
    }
    fclose(cases);
    FreeLibrary(module);
    return 0;
}
