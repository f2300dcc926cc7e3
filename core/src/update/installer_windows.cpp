// On Windows the installer is started through the shell's "open" action, shown normally, from a
// new folder of its own in the user's temporary folder.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32.hpp"
#include "update/installer.hpp"

namespace turnpost {

namespace {

using platform::win32::system_message;
using platform::win32::widen;

constexpr const wchar_t* kInstallerName = L"turnpost-installer.exe";

std::string system_error(const std::string& what, DWORD code) { return what + ": " + system_message(code); }

// A new folder under `root` whose name nobody else has taken.
bool make_private_folder(const std::wstring& root, std::wstring& folder) {
    // Shared by all calls in the process. The atomic increment gives concurrent calls different
    // values even within the same clock tick.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter fills the low bits, the tick count starts at bit 16 and the process id is
        // mixed in from bit 40, so names differ between calls, moments and processes.
        unsigned long long tag = (GetTickCount64() << 16) ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^
                                 static_cast<unsigned long long>(InterlockedIncrement(&counter));
        folder = root + L"turnpost-update-" + std::to_wstring(tag);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
        // Only a taken name is worth another attempt with a new tag. For other errors the
        // last-error value is left for start_installer to report.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool write_file(const std::wstring& path, const std::vector<std::uint8_t>& bytes, DWORD& error) {
    // CREATE_NEW refuses a file that already exists, and share mode 0 keeps others from opening
    // this one until it is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 MiB: 2.5
        // MiB takes pieces of 1, 1 and 0.5 when each is written whole.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
        done += written;
    }
    ok = ok && FlushFileBuffers(file);
    // Read before CloseHandle, which may change the last-error value.
    if (!ok) error = GetLastError();
    CloseHandle(file);
    return ok;
}

// The shell's answer when it could not start the installer, in words.
std::string shell_error(INT_PTR code) {
    if (code == SE_ERR_NOASSOC) return "no application is associated with the installer";
    return "ShellExecuteW failed with code " + std::to_string(static_cast<long long>(code));
}

}  // namespace

Status start_installer(const std::vector<std::uint8_t>& installer, const std::vector<std::string>& arguments,
                       const std::string& temp_root) {
    std::wstring root = widen(temp_root);
    if (root.empty()) {
        WCHAR temp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        // On success the result is the length without the terminator. A value above MAX_PATH is
        // the size needed, and the buffer is then not usable.
        if (n == 0 || n > MAX_PATH) return fail(system_error("Could not make a folder for the installer", GetLastError()));
        root.assign(temp, n);
    }
    // make_private_folder appends the new name directly to `root`, so a separator must end it.
    if (root.back() != L'\\' && root.back() != L'/') root.push_back(L'\\');
    std::wstring folder;
    if (!make_private_folder(root, folder)) {
        return fail(system_error("Could not make a folder for the installer", GetLastError()));
    }
    std::wstring path = folder + L"\\" + kInstallerName;
    // The file goes first, since RemoveDirectoryW removes only an empty folder. A half-written
    // installer is cleared away the same way.
    auto discard = [&] {
        DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
    };
    DWORD error = 0;
    if (!write_file(path, installer, error)) {
        discard();
        return fail(system_error("Could not save the installer", error));
    }

    // Holds the arguments alone; the program itself is passed separately as `path`.
    std::wstring parameters = platform::win32::command_line(arguments);
    HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    // The returned HINSTANCE is not a real handle: a value above 32 means success, and anything
    // else is an error code.
    auto code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) {
        discard();
        return fail("The installer could not be started: " + shell_error(code));
    }
    return {};
}

}  // namespace turnpost
