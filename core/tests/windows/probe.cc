// A stand-in program for the Windows tests. It records how it was started: its command line, the
// arguments the C runtime read from it, and its current folder (UTF-8, NUL after each). The record
// goes to standard output, and also to the file that TURNPOST_PROBE_RECORD names when that is set
// (written under another name first, so that the file appears whole); without that file, its
// standard input is copied to its standard error (a program started by the shell may have no
// input that ever ends). It ends with exit code 7.
#include <windows.h>

#include <string>

namespace {

std::string narrow(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void write_to(HANDLE handle, const std::string& bytes) {
    DWORD written = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && !bytes.empty()) {
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string record = narrow(GetCommandLineW());
    record.push_back('\0');
    for (int i = 0; i < argc; ++i) {
        record += narrow(argv[i]);
        record.push_back('\0');
    }
    wchar_t folder[4096];
    DWORD length = GetCurrentDirectoryW(4096, folder);
    record += length ? narrow(folder) : std::string();
    record.push_back('\0');
    write_to(GetStdHandle(STD_OUTPUT_HANDLE), record);

    wchar_t target[4096];
    DWORD named = GetEnvironmentVariableW(L"TURNPOST_PROBE_RECORD", target, 4096);
    if (named == 0 || named >= 4096) {
        std::string input;
        char buffer[4096];
        DWORD got = 0;
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        while (in != INVALID_HANDLE_VALUE && in != nullptr && ReadFile(in, buffer, sizeof buffer, &got, nullptr) &&
               got > 0) {
            input.append(buffer, got);
        }
        write_to(GetStdHandle(STD_ERROR_HANDLE), input);
    } else {
        std::wstring part = std::wstring(target) + L".part";
        HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        write_to(file, record);
        CloseHandle(file);
        if (!MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING)) return 1;
    }
    return 7;
}
