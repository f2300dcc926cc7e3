#include "net/trust.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace turnpost::net {

namespace {

// Where the system keeps the public root list it ships (Mozilla's), one certificate per file.
constexpr const char* kPublicRootsDir = "/usr/share/ca-certificates/mozilla";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

const std::string& public_roots() {
    static const std::string pem = [] {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(kPublicRootsDir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".crt") files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        std::string all;
        for (const auto& file : files) all += read_file(file);
        return all;
    }();
    return pem;
}

std::string system_bundle() {
    std::string path;
    if (CURL* probe = curl_easy_init()) {
        char* cainfo = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &cainfo) == CURLE_OK && cainfo) path = cainfo;
        curl_easy_cleanup(probe);
    }
    if (path.empty()) path = "/etc/ssl/certs/ca-certificates.crt";
    return read_file(path);
}

}  // namespace

std::optional<std::string> trusted_roots_pem(Trust trust, const std::string& extra_ca_file) {
    if (trust == Trust::system_store && extra_ca_file.empty()) return std::nullopt;
    std::string pem = trust == Trust::public_roots ? public_roots() : system_bundle();
    if (!extra_ca_file.empty()) pem += read_file(extra_ca_file);
    return pem;
}

}  // namespace turnpost::net
