// Stands in for the game in the launcher tests: writes its command line and its current folder
// (UTF-8, one per line) to "cmdline.txt" in its current folder, then ends.
#include <windows.h>

#include <string>

namespace {

std::string narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain() {
    wchar_t folder[4096];
    DWORD length = GetCurrentDirectoryW(4096, folder);
    std::string text = narrow(GetCommandLineW()) + "\n" + (length ? narrow(folder) : std::string()) + "\n";
    HANDLE file = CreateFileW(L"cmdline.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
