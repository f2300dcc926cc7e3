// Starting programs on Windows. The command line is built from the argument vector so that the
// C runtime's parser gives the program back exactly those arguments; no shell is involved. Every
// program starts with CREATE_NO_WINDOW, so a console program opens no console window.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/process.hpp"
#include "platform/win32.hpp"

namespace turnpost::platform {

namespace {

using win32::system_message;

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    void reset(HANDLE handle) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    HANDLE handle_;
};

bool holds_nul(const std::vector<std::string>& argv) {
    for (const auto& arg : argv) {
        if (arg.find('\0') != std::string::npos) return true;
    }
    return false;
}

// A nameless file in the temporary folder, gone when its last handle closes; the child gets an
// inheritable handle to it. Files rather than pipes: a process the child leaves running cannot
// hold the wait open, and nothing has to be read while the child runs.
HANDLE scratch_file() {
    WCHAR folder[MAX_PATH + 1];
    WCHAR name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"tpp", 0, name)) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) DeleteFileW(name);
    return file;
}

HANDLE null_device(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

// An inheritable copy of one of our standard handles, or the null device when there is none.
HANDLE inherited(DWORD which, DWORD access) {
    HANDLE own = GetStdHandle(which);
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (own && own != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return copy;
    }
    return null_device(access);
}

bool rewind(HANDLE file) { return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }

std::string read_back(HANDLE file) {
    std::string text;
    if (!rewind(file)) return text;
    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

bool write_whole(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return rewind(file);
}

// Inheritable handles exist only between their making and the start that hands them over; the
// lock keeps another thread's start from inheriting them as well.
std::mutex& start_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

Result<RunOutput> run_and_wait(const std::vector<std::string>& argv, const RunOptions& options) {
    if (argv.empty()) return fail("no program to start");
    if (holds_nul(argv) || (options.cwd && options.cwd->native().find(L'\0') != std::wstring::npos)) {
        return fail(system_message(ERROR_INVALID_PARAMETER));
    }
    std::wstring line = win32::command_line(argv);
    PROCESS_INFORMATION process{};
    Handle input, out, err;
    {
        std::lock_guard<std::mutex> hold(start_lock());
        input.reset(options.input ? scratch_file() : null_device(GENERIC_READ));
        out.reset(options.capture ? scratch_file() : inherited(STD_OUTPUT_HANDLE, GENERIC_WRITE));
        err.reset(options.capture ? scratch_file() : inherited(STD_ERROR_HANDLE, GENERIC_WRITE));
        if (!input.valid() || !out.valid() || !err.valid()) return fail(system_message(GetLastError()));
        if (options.input && !write_whole(input.get(), *options.input)) return fail(system_message(GetLastError()));

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        const wchar_t* folder = options.cwd ? options.cwd->c_str() : nullptr;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                            nullptr, folder, &startup, &process)) {
            return fail(system_message(GetLastError()));
        }
    }
    Handle child(process.hProcess);
    CloseHandle(process.hThread);
    WaitForSingleObject(child.get(), INFINITE);
    DWORD code = 0;
    RunOutput result;
    if (GetExitCodeProcess(child.get(), &code)) result.exit_code = static_cast<int>(code);
    if (options.capture) {
        result.out = read_back(out.get());
        result.err = read_back(err.get());
    }
    return result;
}

Status start_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("no program to start");
    if (holds_nul(argv)) return fail(system_message(ERROR_INVALID_PARAMETER));
    std::wstring line = win32::command_line(argv);
    PROCESS_INFORMATION process{};
    {
        // The program outlives the call: its standard handles are the null device, so it holds
        // nothing of ours open.
        std::lock_guard<std::mutex> hold(start_lock());
        Handle input(null_device(GENERIC_READ));
        Handle output(null_device(GENERIC_WRITE));
        if (!input.valid() || !output.valid()) return fail(system_message(GetLastError()));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
        startup.hStdError = output.get();
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                            nullptr, nullptr, &startup, &process)) {
            return fail(system_message(GetLastError()));
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace turnpost::platform
