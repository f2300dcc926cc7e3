#pragma once
// Helpers of the Windows tests: the helper programs built beside the test program, temporary
// folders and files, and waiting for a file that another process writes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace turnpost::testing {

namespace fs = std::filesystem;

// A program built beside this test program (for example "probe.exe").
inline fs::path helper(const wchar_t* name) {
    std::wstring self(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(n);
    return fs::path(self).parent_path() / name;
}

// A fresh folder in the temporary folder, removed with everything in it at the end of its scope.
class TempDir {
public:
    explicit TempDir(const std::wstring& tag = L"turnpost-test") {
        static unsigned counter = 0;
        fs::path root = fs::temp_directory_path();
        for (;;) {
            path_ = root / (tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
            if (CreateDirectoryW(path_.c_str(), nullptr)) break;
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& sub) const { return path_ / sub; }

private:
    fs::path path_;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's bytes once it exists (a stand-in writes it under another name and renames it into
// place, so it appears whole); empty when it does not appear within a minute.
inline std::string wait_for_file(const fs::path& path) {
    for (int i = 0; i < 1200; ++i) {
        std::error_code ec;
        if (fs::exists(path, ec)) return read_file(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// The text of a file that a stand-in writes without renaming (the game's stand-in writes two lines)
// once it holds `lines` line feeds; what it holds after a minute otherwise.
inline std::string wait_for_lines(const fs::path& path, std::size_t lines) {
    std::string text;
    for (int i = 0; i < 1200; ++i) {
        text = read_file(path);
        if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
}

inline std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Sets an environment variable for the scope's life; programs started meanwhile inherit it.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { SetEnvironmentVariableW(name_, nullptr); }

private:
    const wchar_t* name_;
};

}  // namespace turnpost::testing
