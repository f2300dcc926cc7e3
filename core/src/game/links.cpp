/*
 * Hands a web link to a browser opener only after its length, scheme and characters have passed a
 * check.
 */
#include "game/links.hpp"

#include "platform/browser.hpp"

namespace turnpost {

bool is_openable_url(std::string_view url) {
    // Spaces, double quotes, backslashes, control characters and bytes outside ASCII are missing
    // here, so a link that needs them must arrive percent-encoded.
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    if (url.size() < 8 || url.size() > 2047 || url.substr(0, 8) != "https://") return false;
    for (char c : url) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  kAllowed.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

Status open_url(const std::string& url, const BrowserOpener& opener) {
    if (!is_openable_url(url)) return fail("That link can't be opened");
    if (auto opened = opener(url); !opened) return fail("Couldn't open the browser: " + opened.error());
    return {};
}

Status open_url(const std::string& url) { return open_url(url, platform::open_in_browser); }

}  // namespace turnpost
