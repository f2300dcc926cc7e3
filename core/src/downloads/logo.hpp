#pragma once
// fetch_logo: one league logo picture from the league website's upload folder.
#include <cstdint>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"
#include "downloads/source.hpp"

namespace turnpost::downloads {

inline constexpr std::size_t kLogoLimit = 10 * 1024 * 1024;

// The picture's bytes. `site` is the league website; the URL must lie in its upload folder.
Result<std::vector<std::uint8_t>> fetch_logo(const Source& site, std::string_view url);

}  // namespace turnpost::downloads
