// The game launcher that runs under Wine. Wine rebuilds a program's command line from its argument
// vector and quotes every element, so the game's raw command line cannot be passed through
// `wine NR2003.exe ...`. This small Windows program reads the request from its standard input and
// starts the game with exactly the command line it was given.
//
// Request (UTF-8, fields separated by NUL bytes):
//   mode ("create" or "runas"), program path, folder, result file, argument text
// The paths are local (Unix) paths, turned into their Windows form through Wine.
//
// Result file (UTF-8), one of:
//   "started"                       the game was started
//   "elevation"                     CreateProcessW answered ERROR_ELEVATION_REQUIRED
//   "error\n<message>"              CreateProcessW failed otherwise
//   "runas <result>"                ShellExecuteW's result
//
// The starts themselves are those of the Windows layer (game_start_windows.cpp).
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/game_start.hpp"
#include "platform/win32.hpp"

namespace {

using turnpost::platform::win32::widen;

// A local path in its Windows form; a path that Wine cannot map is taken as a Windows path already.
std::wstring dos_path(const std::string& unix_path) {
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto to_dos = kernel ? reinterpret_cast<ToDos>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                         : nullptr;
    if (to_dos && !unix_path.empty() && unix_path[0] == '/') {
        if (WCHAR* dos = to_dos(unix_path.c_str())) {
            std::wstring out(dos);
            HeapFree(GetProcessHeap(), 0, dos);
            return out;
        }
    }
    return widen(unix_path);
}

std::string read_input() {
    std::string data;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    while (in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        data.append(buffer, got);
    }
    return data;
}

bool write_result(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

}  // namespace

int wmain() {
    using turnpost::platform::StartOutcome;
    std::string input = read_input();
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 4) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) return 2;
        fields.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(input.substr(start));
    const std::string& mode = fields[0];
    turnpost::platform::RawStart game{std::filesystem::path(dos_path(fields[1])), std::filesystem::path(dos_path(fields[2])),
                                      fields[4]};
    std::wstring result = dos_path(fields[3]);
    turnpost::platform::GameStarter starter = turnpost::platform::system_game_starter();

    if (mode == "runas") return write_result(result, "runas " + std::to_string(starter.runas(game))) ? 0 : 3;
    if (mode != "create") return 2;
    StartOutcome outcome = starter.create(game);
    switch (outcome.kind) {
        case StartOutcome::Kind::started: return write_result(result, "started") ? 0 : 3;
        case StartOutcome::Kind::elevation_required: return write_result(result, "elevation") ? 1 : 3;
        case StartOutcome::Kind::failed: break;
    }
    return write_result(result, "error\n" + outcome.error) ? 1 : 3;
}
