/*
 * Runs programs in two ways, both from an argument vector that must be non-empty and free of NUL
 * bytes. The waiting form prepares standard input and optional capture files, spawns with those
 * descriptors in place, waits for the exit and then reads the captures back. The detached form
 * hands the vector to GLib and returns once the start has succeeded or failed. Failures to start
 * come back as system or GLib text, while a program's own non-zero exit is a normal result.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

#include "platform/fd.hpp"

namespace turnpost::platform {

namespace {

std::string system_text(int error) { return std::strerror(error); }

// An argument holding a NUL would reach the program cut short.
bool holds_nul(const std::vector<std::string>& argv) {
    for (const auto& arg : argv) {
        if (arg.find('\0') != std::string::npos) return true;
    }
    return false;
}

// An anonymous in-memory file, closed on exec so that only the copies made for the child reach it.
int memory_file(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

std::string read_back(int fd) {
    std::string text;
    // The child wrote through the same open file, which left the shared offset at the end; without
    // rewinding, the read would find nothing.
    if (::lseek(fd, 0, SEEK_SET) < 0) return text;
    char buffer[16384];
    for (;;) {
        ssize_t n = read_some(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Ties the spawn action list to a scope, so each early return destroys it.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<RunOutput> run_and_wait(const std::vector<std::string>& argv, const RunOptions& options) {
    if (argv.empty()) return fail("no program to start");
    if (holds_nul(argv) || (options.cwd && options.cwd->native().find('\0') != std::string::npos)) {
        return fail(system_text(EINVAL));
    }
    // Without given input the child reads end of file from /dev/null rather than sharing our
    // standard input.
    UniqueFd input(options.input ? memory_file("stdin") : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    UniqueFd out(options.capture ? memory_file("stdout") : -1);
    UniqueFd err(options.capture ? memory_file("stderr") : -1);
    // Without capture, out and err are -1 on purpose, so they are checked only when capture is on.
    if (input.get() < 0 || (options.capture && (out.get() < 0 || err.get() < 0))) return fail(system_text(errno));
    // The child shares this offset, so the file is rewound after writing; otherwise it would see
    // end of file at once.
    if (options.input && (write_all(input.get(), options.input->data(), options.input->size()) != 0 ||
                          ::lseek(input.get(), 0, SEEK_SET) < 0)) {
        return fail(system_text(errno));
    }

    FileActions actions;
    // Actions run in the order added: these copies must come before the close of descriptors from
    // 3 up, which would remove their sources.
    posix_spawn_file_actions_adddup2(actions.get(), input.get(), 0);
    if (options.capture) {
        posix_spawn_file_actions_adddup2(actions.get(), out.get(), 1);
        posix_spawn_file_actions_adddup2(actions.get(), err.get(), 2);
    }
    if (options.cwd) posix_spawn_file_actions_addchdir_np(actions.get(), options.cwd->c_str());
    // Only the standard handles go to the child: Wine's server and the game outlive the call, and
    // must not hold our sockets and files open.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    std::vector<char*> args;
    // The pointers borrow from argv's strings, and the list must end with a null pointer.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int started = ::posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    // posix_spawnp returns its error number directly, so errno is not consulted.
    if (started != 0) return fail(system_text(started));

    int status = 0;
    // A signal handled in our process can interrupt the wait; retrying keeps the child from being
    // left unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(system_text(errno));
    }
    RunOutput result;
    // An exit with status 3 gives 3; an end by signal 9 gives 137.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
    // Read only after the child has ended, so its output is complete; later writes by background
    // processes are not waited for.
    if (options.capture) {
        result.out = read_back(out.get());
        result.err = read_back(err.get());
    }
    return result;
}

Status start_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return fail("no program to start");
    if (holds_nul(argv)) return fail(system_text(EINVAL));
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib starts the program from an intermediate child that it
    // reaps itself, so the program ends up with init as its parent and never lingers as a zombie.
    gboolean ok = g_spawn_async(nullptr, args.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                                nullptr, nullptr, nullptr, &error);
    if (!ok) {
        // The message is copied first, because clearing the error frees it.
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return fail(text);
    }
    return {};
}

}  // namespace turnpost::platform
