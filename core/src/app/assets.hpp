#pragma once
// The embedded-asset protocol's rules: which asset a request path serves, its media type, and
// its bytes once decompressed.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/embedded.hpp"

namespace turnpost::app {

class AssetTable {
public:
    AssetTable() = default;
    explicit AssetTable(std::span<const EmbeddedAsset> assets);

    // The asset stored under exactly this path, or nullptr.
    const EmbeddedAsset* find(std::string_view path) const;

    // The asset a request for `path` (no leading "/", already percent-decoded) serves: the empty
    // path serves "index.html"; a path not in the table is tried with ".html" added, then with
    // "/index.html" added, and then "index.html" is served. nullptr only when even that is missing.
    const EmbeddedAsset* resolve(std::string_view path) const;

    std::size_t size() const { return by_path_.size(); }

private:
    std::map<std::string, const EmbeddedAsset*, std::less<>> by_path_;
};

// The asset path a request's URI path names: without its leading "/", percent-decoded. Nothing
// when the path holds an invalid escape or a NUL byte.
std::optional<std::string> asset_path_from_uri_path(std::string_view uri_path);

// The media type an asset is served with, from its file name.
std::string_view media_type(std::string_view path);

bool is_html(std::string_view path);

// The asset's bytes; nothing when the stored bytes do not decompress to the recorded size.
std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset);

}  // namespace turnpost::app
