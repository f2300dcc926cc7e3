// On Linux the installer is a program of its own that runs once this process has ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fd.hpp"
#include "update/installer.hpp"

extern char** environ;

namespace turnpost {

namespace {

constexpr const char* kInstallerName = "turnpost-installer";

std::string system_error(const std::string& what, int code) { return what + ": " + std::strerror(code); }

}  // namespace

Status start_installer(const std::vector<std::uint8_t>& installer, const std::vector<std::string>& arguments,
                       const std::string& temp_root) {
    std::string root = temp_root;
    if (root.empty()) {
        // An empty TMPDIR counts as unset.
        const char* tmpdir = std::getenv("TMPDIR");
        root = tmpdir && *tmpdir ? tmpdir : "/tmp";
    }
    std::string folder_template = root + "/turnpost-update-XXXXXX";
    // mkdtemp replaces the six X's in place, so from here on folder_template holds the real path,
    // and `folder` is just another name for it.
    if (!::mkdtemp(folder_template.data())) return fail(system_error("Could not make a folder for the installer", errno));
    const std::string& folder = folder_template;
    std::string path = folder + "/" + kInstallerName;
    auto discard = [&] {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    };

    // O_EXCL makes the open fail if the name already exists, even as a symbolic link. The mode
    // includes the execute bit, which posix_spawn needs.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        // Saved first, because the calls inside discard can overwrite errno.
        int code = errno;
        discard();
        return fail(system_error("Could not save the installer", code));
    }
    int write_error = platform::write_all(fd, installer.data(), installer.size());
    Status written = write_error ? Status(fail(system_error("Could not save the installer", write_error))) : Status();
    // Each later step records its error only while `written` is still good, so the first failure
    // is the one reported. The close runs in either case, and it must come before the start: Linux
    // refuses to execute a file that is open for writing.
    if (written && ::fsync(fd) != 0) written = fail(system_error("Could not save the installer", errno));
    if (::close(fd) != 0 && written) written = fail(system_error("Could not save the installer", errno));
    if (!written) {
        discard();
        return written;
    }

    std::vector<char*> argv;
    // posix_spawn wants mutable char pointers ending in a null, so they point into `path` and a
    // local copy of the arguments. Both must stay unchanged until the call returns.
    argv.push_back(path.data());
    std::vector<std::string> args = arguments;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The installer outlives this process: it gets standard input, output and error, nothing else.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so `code` goes straight into
    // the message.
    int code = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) {
        discard();
        return fail(system_error("The installer could not be started", code));
    }
    return {};
}

}  // namespace turnpost
