/*
 * Finds the embedded file for a request path and supplies its media type and unpacked bytes.
 * asset_path_from_uri_path produces the form that resolve expects, and the asset found there is
 * what decompress takes. The table holds pointers into the span it was built from, so those assets
 * must outlive it. Malformed paths and data that does not unpack come back as empty optionals.
 */
#include "app/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace turnpost::app {

namespace {

bool ends_with_ci(std::string_view text, std::string_view suffix) {
    // Without this check the start position below would lie before the beginning of a shorter
    // text.
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          // Folds ASCII letters only, so the result does not depend on the locale.
                          auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                          return lower(a) == lower(b);
                      });
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

AssetTable::AssetTable(std::span<const EmbeddedAsset> assets) {
    for (const auto& asset : assets) {
        // Entries without a path are left out. emplace keeps the first asset when a path occurs
        // twice.
        if (!asset.path.empty()) by_path_.emplace(std::string(asset.path), &asset);
    }
}

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
    auto it = by_path_.find(path);
    return it == by_path_.end() ? nullptr : it->second;
}

// For "about" the order is "about", "about.html", "about/index.html", "index.html". The asset
// returned can thus have another path than the one asked for, even for a missing image.
const EmbeddedAsset* AssetTable::resolve(std::string_view path) const {
    if (path.empty()) return find("index.html");
    if (auto* asset = find(path)) return asset;
    std::string candidate(path);
    if (auto* asset = find(candidate + ".html")) return asset;
    if (auto* asset = find(candidate + "/index.html")) return asset;
    return find("index.html");
}

std::optional<std::string> asset_path_from_uri_path(std::string_view uri_path) {
    while (!uri_path.empty() && uri_path.front() == '/') uri_path.remove_prefix(1);
    std::string out;
    out.reserve(uri_path.size());
    for (std::size_t i = 0; i < uri_path.size(); ++i) {
        char c = uri_path[i];
        if (c == '%') {
            // Both digits must lie inside the path, so a trailing "%4" is refused.
            if (i + 2 >= uri_path.size()) return std::nullopt;
            int high = hex_value(uri_path[i + 1]);
            int low = hex_value(uri_path[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The result is not decoded again: "%2541"
            // becomes "%41".
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so it catches "%00" as well as a raw zero byte.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

std::string_view media_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // The suffixes include the dot, so "page.mjs" does not match ".js". A name that matches none
    // is served as plain bytes.
    for (const auto& [suffix, type] : types) {
        if (ends_with_ci(path, suffix)) return type;
    }
    return "application/octet-stream";
}

bool is_html(std::string_view path) { return ends_with_ci(path, ".html") || ends_with_ci(path, ".htm"); }

std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset) {
    std::vector<std::uint8_t> out(asset.size);
    std::uint8_t none = 0;  // the decoder wants a buffer even for an empty file
    // Goes in as the room available and comes back as the bytes written. Data longer than the
    // recorded size fails in the decoder; shorter data is caught by the comparison below.
    std::size_t decoded = asset.size;
    auto status = BrotliDecoderDecompress(asset.compressed_size, asset.data, &decoded, out.empty() ? &none : out.data());
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
    return out;
}

}  // namespace turnpost::app
