#pragma once
// Where a Windows drive letter lives on this machine.
#include <filesystem>

namespace turnpost::platform {

// The folder that stands for the drive's root: on Windows the root itself ("C:\"); on Linux,
// under Wine, the prefix's dosdevices entry (<WINEPREFIX or ~/.wine>/dosdevices/c:). The folder
// may not exist.
std::filesystem::path drive_root(char letter);

}  // namespace turnpost::platform
