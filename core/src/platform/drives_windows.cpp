#include "platform/drives.hpp"

#include <cctype>
#include <string>

namespace turnpost::platform {

// Turns a letter into a root path, so 'c' gives "C:\"; without the backslash it would mean the
// drive's current folder.
std::filesystem::path drive_root(char letter) {
    std::string root(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    root += ":\\";
    return root;
}

}  // namespace turnpost::platform
