#pragma once
// The records that cross the bridge, each written with its fields in their fixed order.
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/json.hpp"

namespace turnpost {

// One .car file of a mod's car folder.
struct CarFile {
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// What check_update answers when a newer release exists.
struct UpdateOffer {
    std::string version;
    std::string current;
    std::optional<std::string> notes;
};

// One progress message of a transfer; total is never smaller than done.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// The progress after `done` bytes when the server announced `announced` bytes (if it did).
Progress progress_after(std::uint64_t done, std::optional<std::uint64_t> announced);

Json to_json(const CarFile& car);
Json to_json(const UpdateOffer& offer);
Json to_json(const Progress& progress);

}  // namespace turnpost
