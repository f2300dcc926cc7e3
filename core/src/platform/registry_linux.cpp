/*
 * Both lookups run one of Wine's command-line tools through run_and_wait with its output captured,
 * and the answer is the text the tool printed. They differ in what they accept: one returns the
 * text untouched, the other demands success and a single line.
 */
#include "platform/registry.hpp"

#include "platform/process.hpp"

namespace turnpost::platform {

std::optional<std::string> reg_query(const std::string& key) {
    RunOptions options;
    options.capture = true;
    auto run = run_and_wait({"wine", "reg", "query", key}, options);
    if (!run) return std::nullopt;
    return std::move(run->out);
}

std::optional<std::string> windows_path(const std::string& path) {
    RunOptions options;
    options.capture = true;
    auto run = run_and_wait({"winepath", "-w", "--", path}, options);
    if (!run || run->exit_code != 0) return std::nullopt;
    std::string text = std::move(run->out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A line break left after the trimming means several lines were printed, which is not taken as
    // a path.
    if (text.empty() || text.find('\n') != std::string::npos) return std::nullopt;
    return text;
}

}  // namespace turnpost::platform
