#include "platform/registry.hpp"

#include "platform/process.hpp"
#include "platform/win32.hpp"

namespace turnpost::platform {

std::optional<std::string> reg_query(const std::string& key) {
    RunOptions options;
    options.capture = true;
    options.input = std::string();
    auto run = run_and_wait({win32::narrow(win32::system_program(L"reg.exe")), "query", key}, options);
    if (!run) return std::nullopt;
    return std::move(run->out);
}

// On Windows a local path is its Windows form already.
std::optional<std::string> windows_path(const std::string& path) { return path; }

}  // namespace turnpost::platform
