/*
 * Assembles the application's configuration from compiled-in build values and a given asset table.
 * The version is checked early and the start page once the table is filled; either failure throws,
 * so a caller never receives a half-usable configuration.
 */
#include "app/config.hpp"

#include <stdexcept>

#include "app/bridge_request.hpp"
#include "app/csp.hpp"
#include "config/build_config.hpp"

namespace turnpost::app {

// Reads one run of digits per round. "1.20.3" ends after the third part and passes; "1.2" ends
// with two parts, "01.2.3" has a leading zero and "1..3" an empty part, so all three fail.
bool is_semantic_version(std::string_view version) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        while (i < version.size() && version[i] >= '0' && version[i] <= '9') ++i;
        std::size_t digits = i - start;
        if (digits == 0 || (digits > 1 && version[start] == '0')) return false;
        ++parts;
        if (i == version.size()) return parts == 3;
        if (version[i] != '.' || parts == 3) return false;
        ++i;
    }
}

AppConfig make_config(std::span<const EmbeddedAsset> assets, std::span<const std::string_view> script_hashes) {
    AppConfig config;
    config.product_name = build::kProductName;
    config.version = build::kVersion;
    if (!is_semantic_version(config.version)) throw std::runtime_error("version " + config.version + " is not major.minor.patch");
    config.app_id = build::kAppId;
    config.window.title = build::kProductName;
    config.policy = configured_policy(kOrigin, build::kApiHost);
    config.page_policy = page_policy(config.policy, script_hashes);
    config.script_hashes.assign(script_hashes.begin(), script_hashes.end());
    config.assets = AssetTable(assets);
    if (!config.assets.find(config.window.url)) throw std::runtime_error("the page " + config.window.url + " is not embedded");
    config.update_endpoint = build::kUpdateEndpoint;
    config.update_public_key = build::kUpdatePublicKey;
    config.installer_mode = build::kInstallerMode;
    return config;
}

}  // namespace turnpost::app
