// File descriptors on Windows: the C runtime's descriptors over Windows handles. Paths are opened
// by their UTF-16 form, so every file name can be reached.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/fd.hpp"

namespace turnpost::platform {

namespace {

unsigned int chunk(std::size_t size) { return static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::_close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::_close(fd_);
}

UniqueFd open_for_reading(const std::filesystem::path& path) {
    // A NUL would cut the path short and open another file.
    if (path.native().find(L'\0') != std::wstring::npos) {
        errno = EINVAL;
        return UniqueFd();
    }
    return UniqueFd(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

ssize_t read_some(int fd, void* buffer, std::size_t max) { return ::_read(fd, buffer, chunk(max)); }

// A read at an offset (the descriptor's position may move, as nothing here reads from it in turn).
ssize_t pread_some(int fd, void* buffer, std::size_t max, off_t offset) {
    HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || offset < 0) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    auto position = static_cast<unsigned long long>(offset);
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (ReadFile(file, buffer, chunk(max), &got, &at)) return static_cast<ssize_t>(got);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
}

int write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        int n = ::_write(fd, at, chunk(size));
        if (n < 0) return errno;
        if (n == 0) return EIO;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace turnpost::platform
