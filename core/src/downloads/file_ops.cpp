/*
 * Wraps the system's file calls so that a failure comes back as a display text instead of an
 * exception. OutFile owns one descriptor, with -1 meaning none, and moving it hands over the duty
 * to close. Callers that need to learn of a failed close must call close() themselves, because the
 * destructor drops that error.
 */
#include "downloads/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fd.hpp"

namespace turnpost::downloads {

std::string os_error_text(int error_number) {
    return std::error_code(error_number, std::generic_category()).message() + " (os error " +
           std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

OutFile::~OutFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<OutFile> OutFile::create(const std::filesystem::path& path) {
    // The mode 0644 is further reduced by the process's umask, and O_CLOEXEC keeps the descriptor
    // out of programs started by exec.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(os_error_text(errno));
    return OutFile(fd);
}

Status OutFile::write(std::span<const std::uint8_t> bytes) {
    if (int error = platform::write_all(fd_, bytes.data(), bytes.size())) return fail(os_error_text(error));
    return {};
}

Status OutFile::close() {
    int fd = fd_;
    // Cleared before the close, so neither the destructor nor a second close() can close a number
    // that may since belong to another file. A second call succeeds without doing anything.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(os_error_text(errno));
    return {};
}

Status create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    // Folders that already exist are not an error, so repeated calls succeed.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(os_error_text(ec));
    return {};
}

Status rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
    return {};
}

Status delete_file(const std::filesystem::path& path) {
    // A missing file is reported as a failure, so callers that don't mind ignore the status.
    if (::unlink(path.c_str()) != 0) return fail(os_error_text(errno));
    return {};
}

void remove_tree_quietly(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

bool path_exists(const std::filesystem::path& path) {
    // A link whose target is missing counts as absent, as does a path that cannot be examined.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace turnpost::downloads
