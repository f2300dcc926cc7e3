/*
 * Implements the owning descriptor and the read and write loops on POSIX calls. Reads may return
 * fewer bytes than asked, while write_all continues until the whole buffer is written or an error
 * occurs.
 */
#include "platform/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace turnpost::platform {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Self-assignment must be skipped, or the descriptor would be closed and then kept.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
    // A NUL would cut the path short and open another file.
    if (path.native().find('\0') != std::string::npos) {
        // Set by hand because no system call runs here, yet callers read errno.
        errno = EINVAL;
        return UniqueFd();
    }
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

ssize_t read_some(int fd, void* buffer, std::size_t max) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, max);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t pread_some(int fd, void* buffer, std::size_t max, off_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, buffer, max, offset);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        // After a partial write, say 300 of 1000 bytes, the loop continues with the remaining 700.
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace turnpost::platform
