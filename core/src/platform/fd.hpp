#pragma once
// File descriptors: an owner that closes, and reads and writes that ride out EINTR.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>

namespace turnpost::platform {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens a file for reading without blocking on a FIFO or device (errno tells why it failed).
UniqueFd open_for_reading(const std::filesystem::path& path);

// read(2) and pread(2), retried on EINTR: the count, 0 at the end, or -1 with errno set.
ssize_t read_some(int fd, void* buffer, std::size_t max);
ssize_t pread_some(int fd, void* buffer, std::size_t max, off_t offset);

// Writes all `size` bytes: 0 when done, else the errno of the failure (EIO for a zero write).
int write_all(int fd, const void* data, std::size_t size);

}  // namespace turnpost::platform
