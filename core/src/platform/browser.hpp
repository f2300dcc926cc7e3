#pragma once
// Handing a link to the user's default browser.
#include <string>

#include "bridge/result.hpp"

namespace turnpost::platform {

// Starts the desktop's opener (`xdg-open`) with the URL as its one argument and does not wait.
// Fails with the system's text when the opener cannot be started.
Status open_in_browser(const std::string& url);

}  // namespace turnpost::platform
