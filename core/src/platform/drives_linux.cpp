/*
 * Builds a drive letter's path inside the Wine prefix from environment variables, without touching
 * the disk.
 */
#include "platform/drives.hpp"

#include <cctype>
#include <cstdlib>
#include <string>

namespace turnpost::platform {

namespace {

std::filesystem::path wine_prefix() {
    // An empty variable counts as unset; with neither set, the prefix is relative to the current
    // folder.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".wine";
    return ".wine";
}

}  // namespace

std::filesystem::path drive_root(char letter) {
    std::string device(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    device += ':';
    return wine_prefix() / "dosdevices" / device;
}

}  // namespace turnpost::platform
