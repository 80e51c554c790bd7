// win_loader_test.cpp -- Kelvane.dll on the Windows loader: loading, the export table, the calling convention, resources
#include <windows.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelvane.h"

namespace {

const char *const EXPORT_NAMES[] = {
    nullptr,  // ordinal 1 is unused
    "____Brightwater_Software____",
    "____Kelvane_Setup_Library____",
    "____Version_1_0____",
    "____Copyright_2025_2026_Brightwater_Software____",
    "Encode",
    "EncodeDateTimeStr",
    "FileCopy",
    "WriteCLSID",
    "FileCopyW",
    "EncodeW",
    "FileCopyEx",
    "FileCopyExW",
    "FileCopyLastError",
};
const int FIRST_ORDINAL = 2;
const int LAST_ORDINAL = 14;

class Module {
public:
    Module() : handle_(LoadLibraryA("Kelvane.dll")) {}
    ~Module() {
        if (handle_) FreeLibrary(handle_);
    }
    HMODULE get() const { return handle_; }
    FARPROC Find(const char *name) const { return GetProcAddress(handle_, name); }

private:
    HMODULE handle_;
};

TEST(Loader, LoadsAndUnloadsManyTimesInOneProcess) {
    for (int i = 0; i < 200; ++i) {
        HMODULE module = LoadLibraryA("Kelvane.dll");
        ASSERT_NE(nullptr, module) << "load " << i;
        typedef int32_t(__stdcall * WriteClsid)(char *, uint32_t, uint32_t, uint32_t, uint32_t);
        WriteClsid write = reinterpret_cast<WriteClsid>(GetProcAddress(module, "WriteCLSID"));
        ASSERT_NE(nullptr, write);
        char text[39];
        EXPECT_EQ(38, write(text, i, 0, 0, 0));
        ASSERT_TRUE(FreeLibrary(module)) << "unload " << i;
    }
}

TEST(Loader, ExportTableNamesTheModule) {
    Module module;
    ASSERT_NE(nullptr, module.get());
    const BYTE *base = reinterpret_cast<const BYTE *>(module.get());
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const IMAGE_NT_HEADERS *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const IMAGE_EXPORT_DIRECTORY *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    EXPECT_STREQ("Kelvane.dll", reinterpret_cast<const char *>(base + exports->Name));
    EXPECT_EQ(13u, exports->NumberOfNames);
    EXPECT_EQ(static_cast<DWORD>(FIRST_ORDINAL), exports->Base);
    EXPECT_EQ(13u, exports->NumberOfFunctions);
}

TEST(Loader, FindsEachExportByNameAndOrdinal) {
    Module module;
    ASSERT_NE(nullptr, module.get());
    for (int ordinal = FIRST_ORDINAL; ordinal <= LAST_ORDINAL; ++ordinal) {
        const char *name = EXPORT_NAMES[ordinal - 1];
        FARPROC byName = module.Find(name);
        EXPECT_NE(nullptr, byName) << name;
        EXPECT_EQ(byName, module.Find(MAKEINTRESOURCEA(ordinal))) << "ordinal " << ordinal;
    }
    EXPECT_EQ(nullptr, module.Find(MAKEINTRESOURCEA(1)));
    EXPECT_EQ(nullptr, module.Find(MAKEINTRESOURCEA(15)));
}

TEST(Loader, FindsNoDecoratedOrMiscasedName) {
    Module module;
    ASSERT_NE(nullptr, module.get());
    const char *const absent[] = {"_Encode@20",       "Encode@20",   "_Encode",     "encode",      "ENCODE",
                                  "_FileCopy@12",     "FileCopy@12", "filecopy",    "Writeclsid",  "_WriteCLSID@20",
                                  "EncodeDateTimeStr@16", "encodedatetimestr", "____version_1_0____",
                                  "_____Version_1_0____@0", "DllMain", "DllMain@12"};
    for (const char *name : absent) EXPECT_EQ(nullptr, module.Find(name)) << name;
}

TEST(EntryRoutine, AnswersTrueForThreadAndUnknownNotifications) {
    // Process attach and detach are the loader's own calls (the load loop above);
    // here the module's entry point is called directly with the other reasons.
    Module module;
    ASSERT_NE(nullptr, module.get());
    const BYTE *base = reinterpret_cast<const BYTE *>(module.get());
    const IMAGE_NT_HEADERS *nt =
        reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    typedef BOOL(WINAPI * Entry)(HINSTANCE, DWORD, LPVOID);
    Entry entry = reinterpret_cast<Entry>(const_cast<BYTE *>(base) + nt->OptionalHeader.AddressOfEntryPoint);
    int reserved = 0;
    const DWORD reasons[] = {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, 4, 99, 0xFFFFFFFF};
    for (DWORD reason : reasons) {
        EXPECT_EQ(TRUE, entry(module.get(), reason, nullptr)) << reason;
        EXPECT_EQ(TRUE, entry(module.get(), reason, &reserved)) << reason;
    }
}

#if defined(__i386__)
// Calls fn with `count` 32-bit arguments pushed last to first, and returns how
// far the stack pointer moved across the call: 0 when the callee removed its arguments.
int32_t StackDrift(FARPROC fn, const uint32_t *args, int count) {
    int32_t drift;
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "movl %[count], %%ecx\n"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%[args],%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "call *%[fn]\n\t"
        "movl %%esp, %%eax\n\t"
        "subl %%edi, %%eax\n\t"
        "movl %%edi, %%esp\n\t"
        : "=&a"(drift)
        : [fn] "r"(fn), [args] "r"(args), [count] "m"(count)
        : "ecx", "edx", "edi", "memory", "cc");
    return drift;
}

TEST(CallingConvention, EveryExportRemovesItsOwnArguments) {
    Module module;
    ASSERT_NE(nullptr, module.get());
    char buffer[64] = "";
    const uint32_t out = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
    const uint32_t text = static_cast<uint32_t>(reinterpret_cast<uintptr_t>("abc"));
    struct {
        const char *name;
        std::vector<uint32_t> args;
    } calls[] = {
        {"____Brightwater_Software____", {}},
        {"____Kelvane_Setup_Library____", {}},
        {"____Version_1_0____", {}},
        {"____Copyright_2025_2026_Brightwater_Software____", {}},
        {"Encode", {out, text, 3, 1, 2}},
        {"EncodeDateTimeStr", {out, 1, 2, 0}},
        {"FileCopy", {0, 0, 0}},
        {"WriteCLSID", {out, 1, 2, 3, 4}},
    };
    for (auto &call : calls) {
        FARPROC fn = module.Find(call.name);
        ASSERT_NE(nullptr, fn) << call.name;
        EXPECT_EQ(0, StackDrift(fn, call.args.data(), static_cast<int>(call.args.size()))) << call.name;
    }
    EXPECT_STREQ("{00000001-0000-0002-0000-000300000004}", buffer);
}
#endif

// The module's version block, read as a caller would.
class VersionInfo {
public:
    VersionInfo() {
        char path[MAX_PATH];
        HMODULE module = LoadLibraryA("Kelvane.dll");
        GetModuleFileNameA(module, path, MAX_PATH);
        FreeLibrary(module);
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(path, &ignored);
        block_.resize(size);
        if (size == 0 || !GetFileVersionInfoA(path, 0, size, block_.data())) block_.clear();
    }
    bool empty() const { return block_.empty(); }
    const std::vector<char> &raw() const { return block_; }
    bool Query(const char *key, void **value, UINT *length) {
        return VerQueryValueA(block_.data(), key, value, length) != 0;
    }

private:
    std::vector<char> block_;
};

TEST(VersionResource, FixedPartReportsTheHeadersVersionAndAnApplicationFile) {
    VersionInfo info;
    ASSERT_FALSE(info.empty());
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(info.Query("\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    const DWORD versionHigh = (KELVANE_VERSION_MAJOR << 16) | KELVANE_VERSION_MINOR;
    const DWORD versionLow = (KELVANE_VERSION_BUILD << 16) | KELVANE_VERSION_REVISION;
    EXPECT_EQ(versionHigh, fixed->dwFileVersionMS);
    EXPECT_EQ(versionLow, fixed->dwFileVersionLS);
    EXPECT_EQ(versionHigh, fixed->dwProductVersionMS);
    EXPECT_EQ(versionLow, fixed->dwProductVersionLS);
    EXPECT_EQ(0x3Fu, fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    EXPECT_EQ(0u, fixed->dwFileSubtype);
    EXPECT_EQ(0u, fixed->dwFileDateMS);
    EXPECT_EQ(0u, fixed->dwFileDateLS);
}

TEST(VersionResource, StringTableHoldsEveryEntryInOrder) {
    VersionInfo info;
    ASSERT_FALSE(info.empty());
    struct {
        const char *key;
        const char *value;
    } entries[] = {
        {"CompanyName", "Brightwater Software"},
        {"FileDescription", "Kelvane Setup Library"},
        {"FileVersion", KELVANE_FILE_VERSION_TEXT},
        {"InternalName", "KELVANE"},
        {"LegalCopyright", "\xA9 2025-2026 Brightwater Software"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "KELVANE.DLL"},
        {"ProductName", "Kelvane Setup Library"},
        {"ProductVersion", KELVANE_PRODUCT_VERSION_TEXT},
    };
    const std::string raw(info.raw().begin(), info.raw().end());
    size_t previous = 0;
    for (auto &entry : entries) {
        std::string query = std::string("\\StringFileInfo\\040904E4\\") + entry.key;
        char *value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(info.Query(query.c_str(), reinterpret_cast<void **>(&value), &length)) << entry.key;
        EXPECT_STREQ(entry.value, length ? value : "") << entry.key;
        // Keys are stored as UTF-16; each must stand after the one before it.
        std::string wide;
        for (const char *c = entry.key; *c; ++c) wide += std::string(1, *c) + '\0';
        size_t at = raw.find(wide);
        ASSERT_NE(std::string::npos, at) << entry.key;
        EXPECT_GT(at, previous) << entry.key << " is out of order";
        previous = at;
    }
}

TEST(VersionResource, TranslationMatchesTheStringBlock) {
    VersionInfo info;
    ASSERT_FALSE(info.empty());
    WORD *pair = nullptr;
    UINT length = 0;
    ASSERT_TRUE(info.Query("\\VarFileInfo\\Translation", reinterpret_cast<void **>(&pair), &length));
    ASSERT_EQ(4u, length);
    EXPECT_EQ(0x0409, pair[0]);
    EXPECT_EQ(0x04E4, pair[1]);
}

#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct IconGroup {
    WORD reserved, type, count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST(IconResource, MainIconIsOne32By32SixteenColourImage) {
    Module module;
    ASSERT_NE(nullptr, module.get());
    const WORD usEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    HRSRC group = FindResourceExA(module.get(), RT_GROUP_ICON, "MAINICON", usEnglish);
    ASSERT_NE(nullptr, group);
    const IconGroup *icons = static_cast<const IconGroup *>(LockResource(LoadResource(module.get(), group)));
    ASSERT_NE(nullptr, icons);
    EXPECT_EQ(1, icons->type);
    ASSERT_EQ(1, icons->count);
    EXPECT_EQ(32, icons->entries[0].width);
    EXPECT_EQ(32, icons->entries[0].height);
    EXPECT_EQ(16, icons->entries[0].colourCount);
    EXPECT_EQ(4, icons->entries[0].bitCount);
    EXPECT_EQ(1, icons->entries[0].id);

    HRSRC image = FindResourceExA(module.get(), RT_ICON, MAKEINTRESOURCEA(1), usEnglish);
    ASSERT_NE(nullptr, image);
    const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(LockResource(LoadResource(module.get(), image)));
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(32, header->biWidth);
    EXPECT_EQ(64, header->biHeight);  // the image and its mask
    EXPECT_EQ(4, header->biBitCount);
    // 40-byte header, 16 palette entries, 32 rows of 16 colour bytes, 32 rows of 4 mask bytes.
    EXPECT_EQ(40u + 64u + 512u + 128u, SizeofResource(module.get(), image));
}

}  // namespace
