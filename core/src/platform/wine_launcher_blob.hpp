#pragma once
// The bytes of the Wine game launcher (a Windows executable).
#include <string_view>

namespace turnpost::platform {

std::string_view wine_launcher_exe();

}  // namespace turnpost::platform
