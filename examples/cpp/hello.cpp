// hello.cpp -- calling Kelvane from C++: the same header, the outputs in std::string
//
// Build (from the package's or the repository's top folder; -static puts the C++ runtime inside the program):
//   i686-w64-mingw32-g++ -static -I dist/include examples/cpp/hello.cpp dist/win32/libKelvane.dll.a -o hello-cpp.exe
#include <cstdio>
#include <string>

#include "kelvane.h"

// The keyed code of `length` characters, or an empty text when EncodeW refuses the arguments.
// kelvane_char16 is wchar_t on Windows: the texts are std::wstring.
static std::wstring MakeCode(const std::wstring &text, uint32_t length, uint32_t firstKey, uint32_t secondKey) {
    std::wstring code(KELVANE_ENCODE_SIZE(length), L'\0');
    code.resize(EncodeW(&code[0], text.c_str(), length, firstKey, secondKey));
    return code;
}

static std::string ClassIdText(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
    std::string text(KELVANE_CLSID_SIZE, '\0');
    text.resize(WriteCLSID(&text[0], first, second, third, fourth));
    return text;
}

int main() {
    const std::wstring code = MakeCode(L"Jane Example", 16, 1234, 5678);
    const std::wstring refused = MakeCode(L"Jane Example", 16, KELVANE_KEY_LIMIT, 5678);
    const std::string clsid = ClassIdText(0x00020906, 0, 0xC0000000, 0x46);
    std::printf("Encode            %ls\n", code.c_str());
    std::printf("Encode refused    [%ls]\n", refused.c_str());
    std::printf("WriteCLSID        %s\n", clsid.c_str());
    return code.size() == 16 && refused.empty() && clsid.size() == 38 ? 0 : 1;
}
