#pragma once
// Helpers of the game tests: temporary folders, files, and fake programs on PATH that record how
// they were started.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace turnpost::testing {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "turnpost-game-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& sub) const { return path_ / sub; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// Fake programs in a folder put first on PATH for the fixture's life. Each call of a fake NAME
// leaves its argument vector (after the program name, NUL-separated) in NAME.<n>.argv and its
// standard input in NAME.<n>.stdin, n counting calls from 0; then the fake runs its body (bash).
class FakePrograms {
public:
    FakePrograms() : old_path_(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;
    ~FakePrograms() { setenv("PATH", old_path_.c_str(), 1); }

    void add(const std::string& name, const std::string& body) {
        fs::path log = dir_ / name;
        std::string script = "#!/bin/bash\n"
                             "log='" + log.string() + "'\n"
                             "n=0; while [ -e \"$log.$n.argv\" ]; do n=$((n+1)); done\n"
                             "cat > \"$log.$n.stdin\"\n"
                             "printf '%s\\0' \"$@\" > \"$log.$n.tmp\" && mv \"$log.$n.tmp\" \"$log.$n.argv\"\n" +
                             body + "\n";
        write_file(log, script);
        fs::permissions(log, fs::perms::owner_all);
    }

    int calls(const std::string& name) const {
        int n = 0;
        while (fs::exists(dir_ / (name + "." + std::to_string(n) + ".argv"))) ++n;
        return n;
    }
    std::vector<std::string> argv(const std::string& name, int call = 0) const {
        return split_nul(read_file(dir_ / (name + "." + std::to_string(call) + ".argv")));
    }
    std::string input(const std::string& name, int call = 0) const {
        return read_file(dir_ / (name + "." + std::to_string(call) + ".stdin"));
    }
    // For programs started without waiting: waits (a few seconds at most) for the call to show.
    bool wait_for_call(const std::string& name, int call = 0) const {
        for (int i = 0; i < 500; ++i) {
            if (fs::exists(dir_ / (name + "." + std::to_string(call) + ".argv"))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    const fs::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string old_path_;
};

// Whether this process has no child left, running or unreaped.
inline bool no_children_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace turnpost::testing
