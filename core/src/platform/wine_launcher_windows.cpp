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
//   "error <code>\n<message>"       CreateProcessW failed otherwise
//   "runas <result>"                ShellExecuteW's result
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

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

std::string system_message(DWORD code) {
    WCHAR* message = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::wstring text = n && message ? std::wstring(message, n) : std::wstring();
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    std::string out = narrow(text);
    if (out.empty()) out = "Windows error";
    return out + " (os error " + std::to_string(code) + ")";
}

}  // namespace

int wmain() {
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
    std::wstring program = dos_path(fields[1]);
    std::wstring folder = dos_path(fields[2]);
    std::wstring result = dos_path(fields[3]);
    std::wstring arguments = widen(fields[4]);

    if (mode == "runas") {
        INT_PTR code = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"runas", program.c_str(), arguments.c_str(), folder.c_str(), SW_SHOWNORMAL));
        return write_result(result, "runas " + std::to_string(static_cast<long long>(code))) ? 0 : 3;
    }
    if (mode != "create") return 2;

    // The command line is the program path in double quotes, one space, and the raw argument text.
    std::wstring line = L"\"" + program + L"\" " + arguments;
    std::vector<WCHAR> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return write_result(result, "started") ? 0 : 3;
    }
    DWORD code = GetLastError();
    if (code == kElevationRequired) return write_result(result, "elevation") ? 1 : 3;
    return write_result(result, "error " + std::to_string(code) + "\n" + system_message(code)) ? 1 : 3;
}
