#pragma once
// The compiled-in application configuration, built once at start-up and read-only afterwards.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets.hpp"

namespace turnpost::app {

struct WindowConfig {
    std::string label = "main";
    std::string title;
    std::string url = "index.html";
    double width = 1180;
    double height = 760;
    double min_width = 900;
    double min_height = 600;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string app_id;
    WindowConfig window;
    std::string policy;       // the configured content-security policy
    std::string page_policy;  // what every HTML page is served with (adds script-src)
    std::vector<std::string> script_hashes;
    AssetTable assets;
    std::string update_endpoint;
    std::string update_public_key;
    std::string installer_mode;
};

// The configuration of this build over the given asset table. Throws when a compiled-in value is
// unusable (the version is not major.minor.patch, the page "index.html" is missing).
AppConfig make_config(std::span<const EmbeddedAsset> assets, std::span<const std::string_view> script_hashes);

// The configuration over the assets embedded in the executable.
AppConfig generated_context();

bool is_semantic_version(std::string_view version);

}  // namespace turnpost::app
