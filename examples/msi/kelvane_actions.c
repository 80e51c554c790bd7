/* kelvane_actions.c -- Windows Installer custom actions that call Kelvane.dll
 *
 * Windows Installer calls a custom action's entry with one argument, the session handle, so
 * Kelvane's exports cannot be custom actions themselves. These entries read their arguments from
 * properties, load Kelvane.dll by the full path given there, call it and unload it again.
 *
 * Build from the top folder of the release package, where dist/include holds kelvane.h
 * (x86_64-w64-mingw32-gcc for a 64-bit package; --kill-at exports the names without "@4"):
 *   i686-w64-mingw32-gcc -shared -I dist/include examples/msi/kelvane_actions.c -lmsi -Wl,--kill-at -o KelvaneActions.dll
 * With Microsoft's linker, list KvFileCopyAction and KvEncodeAction in a .def file instead.
 */
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include "kelvane.h"

typedef int32_t(KELVANE_CALL *FileCopyExport)(const char *, const char *, uint32_t);
typedef int32_t(KELVANE_CALL *EncodeExport)(char *, const char *, uint32_t, uint32_t, uint32_t);

/* Your two keys, each below 1000000. */
#define FIRST_KEY 1234
#define SECOND_KEY 5678
#define CODE_LENGTH 16

/* Deferred action. CustomActionData is "KELVANE|SOURCE|TARGET|FLAGS", KELVANE being the full path
   of Kelvane.dll, set by a property action (type 51) named after this one, for example
   [INSTALLDIR]Kelvane.dll|[SourceDir]data\*.txt|[INSTALLDIR]data\|4 */
__declspec(dllexport) UINT __stdcall KvFileCopyAction(MSIHANDLE session) {
    char data[4 * (KELVANE_PATH_MAX + 1)];
    DWORD size = sizeof data;
    char *field[4];
    int i;
    if (MsiGetPropertyA(session, "CustomActionData", data, &size) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
    field[0] = data;
    for (i = 1; i < 4; ++i) {
        field[i] = strchr(field[i - 1], '|');
        if (field[i] == NULL) return ERROR_INSTALL_FAILURE;
        *field[i]++ = '\0';
    }

    UINT status = ERROR_INSTALL_FAILURE;
    HMODULE kelvane = LoadLibraryA(field[0]);
    if (kelvane != NULL) {
        FileCopyExport fileCopy = (FileCopyExport)(void *)GetProcAddress(kelvane, "FileCopy");
        if (fileCopy != NULL && fileCopy(field[1], field[2], (uint32_t)strtoul(field[3], NULL, 10)) == 1) {
            status = ERROR_SUCCESS;
        }
        FreeLibrary(kelvane);
    }
    return status;
}

/* Immediate action: sets KELVANE_CODE to the code of KELVANE_TEXT; KELVANE_DLL is the full path of Kelvane.dll. */
__declspec(dllexport) UINT __stdcall KvEncodeAction(MSIHANDLE session) {
    char path[MAX_PATH], text[1024], code[KELVANE_ENCODE_SIZE(CODE_LENGTH)];
    DWORD pathSize = sizeof path, textSize = sizeof text;
    if (MsiGetPropertyA(session, "KELVANE_DLL", path, &pathSize) != ERROR_SUCCESS ||
        MsiGetPropertyA(session, "KELVANE_TEXT", text, &textSize) != ERROR_SUCCESS) {
        return ERROR_INSTALL_FAILURE;
    }

    UINT status = ERROR_INSTALL_FAILURE;
    HMODULE kelvane = LoadLibraryA(path);
    if (kelvane != NULL) {
        EncodeExport encode = (EncodeExport)(void *)GetProcAddress(kelvane, "Encode");
        if (encode != NULL && encode(code, text, CODE_LENGTH, FIRST_KEY, SECOND_KEY) == CODE_LENGTH &&
            MsiSetPropertyA(session, "KELVANE_CODE", code) == ERROR_SUCCESS) {
            status = ERROR_SUCCESS;
        }
        FreeLibrary(kelvane);
    }
    return status;
}
