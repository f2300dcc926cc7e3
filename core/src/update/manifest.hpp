#pragma once
// The release manifest that the update endpoint publishes, and the choice of the release file
// for this build's platform.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/result.hpp"
#include "update/version.hpp"

namespace turnpost {

// Where a release's installer lies and the Base64 text of its minisign signature file.
struct ReleaseFile {
    std::string url;
    std::string signature;
};

struct Manifest {
    Version version;
    std::optional<std::string> notes;
    // Per platform key, in the manifest's order; when present, the top-level file is ignored.
    std::optional<std::vector<std::pair<std::string, ReleaseFile>>> platforms;
    std::optional<ReleaseFile> file;  // the top-level url and signature, for a manifest without platforms
};

// Reads a manifest body; the error text says what is wrong with it.
Result<Manifest> read_manifest(std::string_view body);

// The release file: the top-level one, or the first of `keys` that `platforms` holds.
Result<ReleaseFile> release_for(const Manifest& manifest, const std::vector<std::string>& keys);

// Whether `text` is an RFC 3339 date-time.
bool is_rfc3339(std::string_view text);

}  // namespace turnpost
