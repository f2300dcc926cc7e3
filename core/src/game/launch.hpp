#pragma once
// Starting the game into a race server.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/result.hpp"
#include "platform/game_start.hpp"

namespace turnpost {

struct LaunchRequest {
    std::string game_dir;
    std::string ip;
    std::uint16_t port = 0;
    std::string mod_name;
    std::uint32_t sierra = 0;
    std::string player;
    std::string password;
    bool hbr = false;  // the server runs in high-bandwidth mode
};

// Whether the text is an IPv4 address in canonical dotted decimal (no leading zeros).
bool is_ipv4(std::string_view text);

// The game's command line of "-ko" options for the request (values inserted as they are).
std::string launch_arguments(const LaunchRequest& request);

// Checks the request and starts <gameDir>/NR2003.exe in the game folder with the "-ko" command
// line, without waiting for it; when the start needs elevation, starts it once more through the
// shell's "runas".
Status launch_nr2003(const LaunchRequest& request, const platform::GameStarter& starter);
Status launch_nr2003(const LaunchRequest& request);

}  // namespace turnpost
