#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build parts) and their order:
// major, minor and patch by value, then the pre-release part (a version without one is greater),
// then the build part (a version without one is smaller).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace turnpost {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // dot-separated identifiers after "-"
    std::vector<std::string> build;  // dot-separated identifiers after "+"
};

// Reads a version written strictly as a semantic version; nothing otherwise.
std::optional<Version> parse_version(std::string_view text);

std::string to_string(const Version& v);

std::strong_ordering compare(const Version& a, const Version& b);
inline bool operator<(const Version& a, const Version& b) { return compare(a, b) < 0; }
inline bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }

}  // namespace turnpost
