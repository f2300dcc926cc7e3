#pragma once
// download_car: one league car file into its mod's car folder, verified by SHA-256.
#include <optional>
#include <string>

#include "bridge/channel.hpp"
#include "bridge/result.hpp"
#include "bridge/runtime.hpp"
#include "downloads/source.hpp"

namespace turnpost::downloads {

struct CarDownload {
    std::string game_dir;
    std::string mod_name;
    std::string url;
    std::string file;
    std::string sha256;
    std::optional<std::string> token;
};

// Downloads `car.url` (which must lie under https://<api.host>/) to <cars_dir>/<file>.part while
// hashing it, then renames it over <cars_dir>/<file> when the digest matches.
Status download_car(Runtime& runtime, const Source& api, const CarDownload& car, const Channel& progress);

}  // namespace turnpost::downloads
