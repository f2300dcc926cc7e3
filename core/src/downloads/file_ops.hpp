#pragma once
// Small blocking file operations with the display texts the downloads answer: the system's message
// for the error followed by its code, e.g. "No such file or directory (os error 2)".
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "bridge/result.hpp"

namespace turnpost::downloads {

std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& error);

// A file open for writing; closed (errors ignored) when dropped without close().
class OutFile {
public:
    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    OutFile(OutFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OutFile& operator=(OutFile&& other) noexcept;
    ~OutFile();

    // Creates `path` for writing, emptying an existing file.
    static Result<OutFile> create(const std::filesystem::path& path);
    bool is_open() const { return fd_ >= 0; }
    Status write(std::span<const std::uint8_t> bytes);
    Status close();

private:
    explicit OutFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

Status create_folders(const std::filesystem::path& folder);
Status rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
Status delete_file(const std::filesystem::path& path);
void remove_tree_quietly(const std::filesystem::path& folder);
// Whether the path's attributes can be read (links followed).
bool path_exists(const std::filesystem::path& path);

}  // namespace turnpost::downloads
