#pragma once
// Glob patterns for the open-file dialog's filter.
#include <string>
#include <string_view>

namespace turnpost::app {

// "*.car" written so that it matches the extension in any ASCII case: "*.[cC][aA][rR]".
std::string any_case_extension_pattern(std::string_view extension);

}  // namespace turnpost::app
