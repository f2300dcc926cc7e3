// Starting the game on Windows: CreateProcessW with the raw command line, and the shell's
// "runas" start for a game that must run as administrator.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/game_start.hpp"
#include "platform/win32.hpp"

namespace turnpost::platform {

namespace {

constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

StartOutcome create_raw(const RawStart& start) {
    // The command line is the program path in double quotes, one space, and the argument text
    // exactly as it is.
    std::wstring line = L"\"" + start.program.wstring() + L"\" " + win32::widen(start.arguments);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(start.program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, start.folder.c_str(),
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return StartOutcome{StartOutcome::Kind::started, {}};
    }
    DWORD code = GetLastError();
    if (code == kElevationRequired) return StartOutcome{StartOutcome::Kind::elevation_required, {}};
    return StartOutcome{StartOutcome::Kind::failed, win32::system_message(code)};
}

long long runas(const RawStart& start) {
    std::wstring arguments = win32::widen(start.arguments);
    HINSTANCE result = ShellExecuteW(nullptr, L"runas", start.program.c_str(), arguments.c_str(), start.folder.c_str(),
                                     SW_SHOWNORMAL);
    return static_cast<long long>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace

GameStarter system_game_starter() { return GameStarter{create_raw, runas}; }

}  // namespace turnpost::platform
