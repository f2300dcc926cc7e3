#pragma once
// Files compiled into the executable, each stored brotli-compressed.
#include <cstddef>
#include <span>
#include <string_view>

namespace turnpost::app {

struct EmbeddedAsset {
    std::string_view path;          // relative to its folder, "/" between folders
    const unsigned char* data;      // brotli-compressed bytes
    std::size_t compressed_size;
    std::size_t size;               // bytes once decompressed
};

// The web client's folder (src/) and the SHA-256 hash sources of its scripts.
std::span<const EmbeddedAsset> web_assets();
std::span<const std::string_view> web_script_hashes();

// The shell's own files: the page interface script and the window icons.
std::span<const EmbeddedAsset> shell_assets();
std::span<const std::string_view> shell_script_hashes();

}  // namespace turnpost::app
