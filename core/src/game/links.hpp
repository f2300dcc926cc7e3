#pragma once
// Opening web links in the user's default browser.
#include <functional>
#include <string>
#include <string_view>

#include "bridge/result.hpp"

namespace turnpost {

// An https URL of 8 to 2,047 bytes made only of URL characters.
bool is_openable_url(std::string_view url);

using BrowserOpener = std::function<Status(const std::string& url)>;

// Checks the link and hands it to the default browser without waiting.
Status open_url(const std::string& url, const BrowserOpener& opener);
Status open_url(const std::string& url);

}  // namespace turnpost
