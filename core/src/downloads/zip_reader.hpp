#pragma once
// A thin reader over libzip: entries in central-directory order, names decoded as the entry
// declares (UTF-8 or code page 437), and error texts in the forms the installer reports.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bridge/result.hpp"

struct zip;
struct zip_file;

namespace turnpost::downloads {

class ZipEntry {
public:
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;
    ZipEntry(ZipEntry&& other) noexcept;
    ~ZipEntry();

    const std::string& name() const { return name_; }
    std::uint64_t size() const { return size_; }  // declared uncompressed size
    bool is_dir() const { return !name_.empty() && (name_.back() == '/' || name_.back() == '\\'); }
    // Reads the next unpacked bytes into `buffer`: their count, 0 at the end (the CRC-32 and the
    // size have then been checked), or an error text.
    Result<std::size_t> read(std::span<std::uint8_t> buffer);

private:
    friend class ZipReader;
    ZipEntry(zip_file* file, std::string name, std::uint64_t size) : file_(file), name_(std::move(name)), size_(size) {}
    zip_file* file_;
    std::string name_;
    std::uint64_t size_;
    std::uint64_t produced_ = 0;
};

class ZipReader {
public:
    // Takes ownership of `fd` whatever the outcome.
    static Result<ZipReader> open(int fd);
    ZipReader(ZipReader&& other) noexcept : archive_(other.archive_) { other.archive_ = nullptr; }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    std::uint64_t count() const;
    Result<ZipEntry> entry(std::uint64_t index);

private:
    explicit ZipReader(zip* archive) : archive_(archive) {}
    zip* archive_;
};

}  // namespace turnpost::downloads
