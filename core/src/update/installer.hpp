#pragma once
// Starting a verified installer. The bytes are written into a fresh folder of their own (on Linux
// one that only this user can write, mode 0700; on Windows in the user's temporary folder) and
// the installer is started from there (on Windows through the shell's "open"), so nothing can
// replace the file between the signature check and the start.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost {

// The installer's arguments for an installer mode: the mode itself (for "passive": show progress,
// ask nothing) and the request to update the installed program and start it again afterwards.
std::vector<std::string> installer_arguments(std::string_view mode);

// Writes `installer` into a new private folder under `temp_root` (the system's temporary folder
// when empty) and starts it with `arguments`. Answers once the installer runs; on failure nothing
// is left behind.
Status start_installer(const std::vector<std::uint8_t>& installer, const std::vector<std::string>& arguments,
                       const std::string& temp_root = {});

}  // namespace turnpost
