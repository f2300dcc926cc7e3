#pragma once
// Handing a link to the user's default browser.
#include <string>

#include "bridge/result.hpp"

namespace turnpost::platform {

// Starts the desktop's opener with the URL as its one argument and does not wait: on Windows
// `rundll32 url.dll,FileProtocolHandler <url>`, on Linux `xdg-open <url>`.
// Fails with the system's text when the opener cannot be started.
Status open_in_browser(const std::string& url);

}  // namespace turnpost::platform
