#pragma once
// Reading the Windows registry (on Linux: that of the Wine prefix that runs the game).
#include <optional>
#include <string>

namespace turnpost::platform {

// Runs `reg query <key>` (Windows' own reg.exe, without a console window; on Linux
// `wine reg query <key>`) and answers its standard output,
// or nothing when it cannot be started. The exit status is not looked at: a missing key prints
// its message and that simply matches nothing.
std::optional<std::string> reg_query(const std::string& key);

// The Windows form of a local path: on Windows the path itself; on Linux as the Wine prefix sees
// it (`winepath -w --`), e.g. "Z:\tmp\games\NR 2003", and nothing when winepath cannot be run
// or answers nothing.
std::optional<std::string> windows_path(const std::string& path);

}  // namespace turnpost::platform
