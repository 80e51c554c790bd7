/* msi_session.c -- calls the custom actions of examples/msi with the session of a small package
 *
 * usage: msi_session ACTIONS_DLL KELVANE_DLL WORK_DIR
 * Makes WORK_DIR\host.msi (a Property table and its summary), opens it as a session, and runs each
 * action entry as Windows Installer would: with the session handle alone. Exits 0 when every
 * check holds; each failed check prints one line.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

typedef UINT(WINAPI *ActionEntry)(MSIHANDLE);
typedef int(WINAPI *EncodeCall)(char *, const char *, unsigned, unsigned, unsigned);

static int failures;

static void Check(int holds, const char *what) {
    if (!holds) {
        printf("FAIL %s\n", what);
        ++failures;
    }
}

static UINT Execute(MSIHANDLE database, const char *query) {
    MSIHANDLE view;
    UINT status = MsiDatabaseOpenViewA(database, query, &view);
    if (status != ERROR_SUCCESS) return status;
    status = MsiViewExecute(view, 0);
    MsiViewClose(view);
    MsiCloseHandle(view);
    return status;
}

static int MakePackage(const char *path) {
    static const char *const rows[] = {
        "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductCode', '{6E1B4C2A-0F3D-4E5B-9A7C-2D8E1F0A3B4C}')",
        "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductName', 'Kelvane host test')",
        "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductVersion', '1.0.0')",
        "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductLanguage', '1033')",
        "INSERT INTO `Property` (`Property`, `Value`) VALUES ('Manufacturer', 'Kelvane tests')",
    };
    MSIHANDLE database, summary;
    size_t i;
    DeleteFileA(path);
    if (MsiOpenDatabaseA(path, MSIDBOPEN_CREATE, &database) != ERROR_SUCCESS) return 0;
    int made = Execute(database, "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL "
                                 "PRIMARY KEY `Property`)") == ERROR_SUCCESS;
    for (i = 0; made && i < sizeof rows / sizeof rows[0]; ++i) made = Execute(database, rows[i]) == ERROR_SUCCESS;
    if (made && MsiGetSummaryInformationA(database, NULL, 4, &summary) == ERROR_SUCCESS) {
        /* Template, package code, schema and word count: what a package's summary must hold. */
        made = MsiSummaryInfoSetPropertyA(summary, 7, VT_LPSTR, 0, NULL, "Intel;1033") == ERROR_SUCCESS &&
               MsiSummaryInfoSetPropertyA(summary, 9, VT_LPSTR, 0, NULL, "{0B3A9C5D-7E2F-4A1B-8C6D-5E4F3A2B1C0D}") ==
                   ERROR_SUCCESS &&
               MsiSummaryInfoSetPropertyA(summary, 14, VT_I4, 200, NULL, NULL) == ERROR_SUCCESS &&
               MsiSummaryInfoSetPropertyA(summary, 15, VT_I4, 2, NULL, NULL) == ERROR_SUCCESS &&
               MsiSummaryInfoPersist(summary) == ERROR_SUCCESS;
        MsiCloseHandle(summary);
    } else {
        made = 0;
    }
    made = made && MsiDatabaseCommit(database) == ERROR_SUCCESS;
    MsiCloseHandle(database);
    return made;
}

static void WriteFile_(const char *path, const char *text) {
    FILE *file = fopen(path, "wb");
    if (file != NULL) {
        fputs(text, file);
        fclose(file);
    }
}

static int HoldsText(const char *path, const char *text) {
    char read[64] = {0};
    FILE *file = fopen(path, "rb");
    if (file == NULL) return 0;
    fread(read, 1, sizeof read - 1, file);
    fclose(file);
    return strcmp(read, text) == 0;
}

int main(int argc, char **argv) {
    char path[MAX_PATH * 2], data[4096], value[64];
    DWORD size;
    MSIHANDLE session;
    if (argc != 4) {
        fprintf(stderr, "usage: msi_session ACTIONS_DLL KELVANE_DLL WORK_DIR\n");
        return 2;
    }
    const char *kelvanePath = argv[2], *work = argv[3];

    HMODULE actions = LoadLibraryA(argv[1]);
    HMODULE kelvane = LoadLibraryA(kelvanePath);
    ActionEntry fileCopyAction = actions ? (ActionEntry)(void *)GetProcAddress(actions, "KvFileCopyAction") : NULL;
    ActionEntry encodeAction = actions ? (ActionEntry)(void *)GetProcAddress(actions, "KvEncodeAction") : NULL;
    EncodeCall encode = kelvane ? (EncodeCall)(void *)GetProcAddress(kelvane, "Encode") : NULL;
    if (fileCopyAction == NULL || encodeAction == NULL || encode == NULL) {
        printf("FAIL the action entries or Encode cannot be found\n");
        return 1;
    }

    snprintf(path, sizeof path, "%s\\host.msi", work);
    if (!MakePackage(path)) {
        printf("FAIL cannot make %s\n", path);
        return 1;
    }
    MsiSetInternalUI(INSTALLUILEVEL_NONE, NULL);
    UINT opened = MsiOpenPackageA(path, &session);
    if (opened != ERROR_SUCCESS) {
        printf("FAIL cannot open %s as a session (%u)\n", path, opened);
        return 1;
    }

    /* The code action: the property it sets is Encode's code of the text. */
    char expected[17];
    Check(encode(expected, "Jane Example", 16, 1234, 5678) == 16, "Encode of the text");
    MsiSetPropertyA(session, "KELVANE_DLL", kelvanePath);
    MsiSetPropertyA(session, "KELVANE_TEXT", "Jane Example");
    Check(encodeAction(session) == ERROR_SUCCESS, "KvEncodeAction succeeds");
    size = sizeof value;
    Check(MsiGetPropertyA(session, "KELVANE_CODE", value, &size) == ERROR_SUCCESS && strcmp(value, expected) == 0,
          "KELVANE_CODE holds Encode's code");
    MsiSetPropertyA(session, "KELVANE_TEXT", "");
    Check(encodeAction(session) == ERROR_INSTALL_FAILURE, "KvEncodeAction of an empty text fails");

    /* The copy action: a tree, through CustomActionData. */
    snprintf(path, sizeof path, "%s\\src", work);
    CreateDirectoryA(path, NULL);
    snprintf(path, sizeof path, "%s\\src\\sub", work);
    CreateDirectoryA(path, NULL);
    snprintf(path, sizeof path, "%s\\src\\a.txt", work);
    WriteFile_(path, "alpha");
    snprintf(path, sizeof path, "%s\\src\\sub\\b.txt", work);
    WriteFile_(path, "beta");
    snprintf(data, sizeof data, "%s|%s\\src\\*.txt|%s\\dst\\|4", kelvanePath, work, work);
    MsiSetPropertyA(session, "CustomActionData", data);
    Check(fileCopyAction(session) == ERROR_SUCCESS, "KvFileCopyAction succeeds");
    snprintf(path, sizeof path, "%s\\dst\\a.txt", work);
    Check(HoldsText(path, "alpha"), "dst\\a.txt copied");
    snprintf(path, sizeof path, "%s\\dst\\sub\\b.txt", work);
    Check(HoldsText(path, "beta"), "dst\\sub\\b.txt copied");
    /* The same copy again meets the copies and fails: no overwrite flag. */
    Check(fileCopyAction(session) == ERROR_INSTALL_FAILURE, "KvFileCopyAction onto existing files fails");
    snprintf(data, sizeof data, "%s|%s\\src\\*.txt|%s\\dst\\", kelvanePath, work, work);
    MsiSetPropertyA(session, "CustomActionData", data);
    Check(fileCopyAction(session) == ERROR_INSTALL_FAILURE, "KvFileCopyAction without FLAGS fails");
    snprintf(data, sizeof data, "%s\\NoSuch.dll|%s\\src\\*.txt|%s\\other\\|0", work, work, work);
    MsiSetPropertyA(session, "CustomActionData", data);
    Check(fileCopyAction(session) == ERROR_INSTALL_FAILURE, "KvFileCopyAction with a missing DLL fails");

    MsiCloseHandle(session);
    FreeLibrary(kelvane);
    FreeLibrary(actions);
    if (failures == 0) printf("MSI custom actions: KvEncodeAction and KvFileCopyAction work with a session handle\n");
    return failures == 0 ? 0 : 1;
}
