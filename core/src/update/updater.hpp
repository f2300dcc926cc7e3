#pragma once
// The self-updater: asks the update endpoint for the release manifest, offers a release newer than
// the running version, downloads its installer, lets it through only with a good signature by the
// release key, and starts it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/json.hpp"
#include "bridge/records.hpp"
#include "bridge/result.hpp"
#include "update/manifest.hpp"

namespace turnpost {

struct UpdaterSettings {
    std::string endpoint;                    // the release manifest's address
    std::string public_key;                  // Base64 of the minisign public-key file
    std::string installer_mode;              // "passive"
    std::vector<std::string> platform_keys;  // the manifest's platform members, tried in order
    std::string extra_ca_file;               // trusted besides the system's store when not empty
    std::string temp_root;                   // where the installer's folder goes; empty: the system's
};

// This build's platform keys: the NSIS-installed x86-64 Windows program first.
inline const std::vector<std::string> kPlatformKeys = {"windows-x86_64-nsis", "windows-x86_64"};

// The settings compiled into this build.
UpdaterSettings configured_updater();

// A release newer than the running program.
struct Release {
    UpdateOffer offer;
    ReleaseFile file;
};

// The newer release the endpoint offers, or nothing when there is none.
Result<std::optional<Release>> check_release(const UpdaterSettings& settings, std::string_view current);

// Called after every chunk of the download with its length and the announced length, if any.
using ChunkSeen = std::function<void(std::size_t length, std::optional<std::uint64_t> announced)>;

// The installer's bytes, only when their signature verifies.
Result<std::vector<std::uint8_t>> download_release(const UpdaterSettings& settings, const Release& release,
                                                   const ChunkSeen& on_chunk);

// The command bodies. check_update answers an UpdateOffer or null. install_update answers null
// when there is nothing newer; once the installer has started it ends the process through
// `exit_process` with code 0 (and answers null only if that returns, as a test's stand-in does).
Result<Json> check_update(const UpdaterSettings& settings, std::string_view current);
Result<Json> install_update(const UpdaterSettings& settings, std::string_view current, const Channel& progress,
                            const std::function<void(int)>& exit_process);

}  // namespace turnpost
