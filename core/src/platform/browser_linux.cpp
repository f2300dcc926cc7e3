/*
 * Passes the URL to xdg-open as one argument, without waiting.
 */
#include "platform/browser.hpp"

#include "platform/process.hpp"

namespace turnpost::platform {

Status open_in_browser(const std::string& url) { return start_detached({"xdg-open", url}); }

}  // namespace turnpost::platform
