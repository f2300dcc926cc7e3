#pragma once
// Starting external programs: always from an argument vector (never through a shell), the program
// looked up on PATH, and every child reaped. On Windows the vector becomes a command line that the
// C runtime reads back as the same arguments, and programs start without a console window
// (CREATE_NO_WINDOW).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost::platform {

struct RunOptions {
    std::optional<std::filesystem::path> cwd;  // the child's current folder; ours when absent
    std::optional<std::string> input;          // the child's standard input; empty when absent
    bool capture = false;                      // collect standard output and error (else inherited)
};

struct RunOutput {
    int exit_code = -1;  // the exit status, or 128 + the signal that ended the child
    std::string out;
    std::string err;
};

// Runs the program and waits for it to end. Captured output goes to memory files rather than
// pipes, so a background process that inherits them (Wine's server) cannot hold the wait open.
// Fails only when the program cannot be started, with the system's text for why.
Result<RunOutput> run_and_wait(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts the program without waiting for it; an intermediate child makes sure it is reaped.
// Fails when the program cannot be started.
Status start_detached(const std::vector<std::string>& argv);

}  // namespace turnpost::platform
