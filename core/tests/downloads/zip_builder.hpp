#pragma once
// Zip archives written byte by byte, so that tests can make hostile ones: any name, lying sizes,
// wrong CRCs, encryption flags, symlink attributes, other methods. Deflated data comes from
// libzip's own writer.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace turnpost::testing_downloads {

inline std::uint32_t crc32_of(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The raw deflate stream of `data`, as libzip writes it.
inline std::string deflate_raw(const std::string& data) {
    char name[] = "/tmp/turnpost-deflate-XXXXXX";
    int fd = ::mkstemp(name);
    ::close(fd);
    int error = 0;
    zip_t* za = zip_open(name, ZIP_TRUNCATE, &error);
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(za, "d", src, 0);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    if (zip_close(za) != 0) throw std::runtime_error("libzip could not write");
    std::string archive = read_file(name);
    std::filesystem::remove(name);
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(archive[at]) | (static_cast<unsigned char>(archive[at + 1]) << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // The sizes are in the central directory, whose one entry follows the data.
    std::size_t central = archive.rfind(std::string("PK\x01\x02", 4));
    std::size_t compressed = u32(central + 20);
    std::size_t start = 30 + u16(26) + u16(28);
    return archive.substr(start, compressed);
}

struct ZipItem {
    std::string name;
    std::string data;                         // the unpacked bytes
    std::uint16_t method = 0;                 // 0 stored, 8 deflated, anything else as given
    std::optional<std::string> payload;       // the bytes stored in the archive (default: from data)
    std::optional<std::uint32_t> size;        // declared uncompressed size (default: data's)
    std::optional<std::uint32_t> crc;         // declared CRC-32 (default: data's)
    std::uint16_t flags = 0;                  // bit 0 encrypted, bit 11 UTF-8 name
    std::uint16_t made_by = 20;               // high byte 3: Unix
    std::uint32_t external = 0;               // high 16 bits: Unix mode
    std::string extra;
    // The local header, where a test damages it (by default it agrees with the central directory).
    std::uint32_t local_signature = 0x04034b50;
    std::optional<std::string> local_name;
    std::optional<std::uint32_t> local_size;
    std::optional<std::uint32_t> local_compressed;
    bool descriptor = false;  // CRC-32 and sizes follow the data (flag bit 3); the local header holds zeros
    bool zip64 = false;       // both headers give the sizes in ZIP64 extra fields

    static ZipItem file(std::string name, std::string data, std::uint16_t method = 0) {
        ZipItem item;
        item.name = std::move(name);
        item.data = std::move(data);
        item.method = method;
        return item;
    }
    static ZipItem dir(std::string name) { return file(std::move(name), ""); }
};

inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline std::string zip64_sizes(std::uint64_t size, std::uint64_t compressed) {
    std::string field;
    put16(field, 0x0001);
    put16(field, 16);
    put32(field, static_cast<std::uint32_t>(size));
    put32(field, static_cast<std::uint32_t>(size >> 32));
    put32(field, static_cast<std::uint32_t>(compressed));
    put32(field, static_cast<std::uint32_t>(compressed >> 32));
    return field;
}

inline std::string build_zip(const std::vector<ZipItem>& items) {
    std::string out, central;
    for (const auto& item : items) {
        std::string payload = item.payload ? *item.payload : item.method == 8 ? deflate_raw(item.data) : item.data;
        std::uint32_t crc = item.crc.value_or(crc32_of(item.data));
        auto size = item.size.value_or(static_cast<std::uint32_t>(item.data.size()));
        auto compressed = static_cast<std::uint32_t>(payload.size());
        auto offset = static_cast<std::uint32_t>(out.size());
        std::uint16_t flags = static_cast<std::uint16_t>(item.flags | (item.descriptor ? 8 : 0));
        std::string extra = item.extra + (item.zip64 ? zip64_sizes(size, compressed) : "");
        std::string local_name = item.local_name.value_or(item.name);
        std::string local;
        put32(local, item.local_signature);
        put16(local, item.zip64 ? 45 : 20);
        put16(local, flags);
        put16(local, item.method);
        put16(local, 0);
        put16(local, 0x21);
        put32(local, item.descriptor ? 0 : crc);
        put32(local, item.descriptor ? 0 : item.zip64 ? 0xFFFFFFFFu : item.local_compressed.value_or(compressed));
        put32(local, item.descriptor ? 0 : item.zip64 ? 0xFFFFFFFFu : item.local_size.value_or(size));
        put16(local, static_cast<std::uint32_t>(local_name.size()));
        put16(local, static_cast<std::uint32_t>(extra.size()));
        out += local + local_name + extra + payload;
        if (item.descriptor) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, compressed);
            put32(out, size);
        }

        put32(central, 0x02014b50);
        put16(central, item.made_by);
        put16(central, item.zip64 ? 45 : 20);
        put16(central, flags);
        put16(central, item.method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, item.zip64 ? 0xFFFFFFFFu : compressed);
        put32(central, item.zip64 ? 0xFFFFFFFFu : size);
        put16(central, static_cast<std::uint32_t>(item.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, item.external);
        put32(central, offset);
        central += item.name + extra;
    }
    auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(items.size()));
    put16(out, static_cast<std::uint32_t>(items.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

}  // namespace turnpost::testing_downloads
