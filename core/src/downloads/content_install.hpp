#pragma once
// install_content: a mod or track archive from the league web API, verified, unpacked and moved
// into series/<name> or tracks/<name>.
#include <string>
#include <string_view>

#include "bridge/channel.hpp"
#include "bridge/result.hpp"
#include "bridge/runtime.hpp"
#include "downloads/source.hpp"

namespace turnpost::downloads {

struct ContentInstall {
    std::string game_dir;
    std::string kind;  // "mod" or "track"
    std::string name;
    std::string sha256;
    std::string token;
};

Status install_content(Runtime& runtime, const Source& api, const ContentInstall& content, const Channel& progress);

// A text as a query value: ASCII letters, digits and "-._" stay, every other byte of its UTF-8
// form becomes "%XX" (upper-case hex).
std::string encode_query_value(std::string_view text);

}  // namespace turnpost::downloads
