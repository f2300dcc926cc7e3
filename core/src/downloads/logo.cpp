/*
 * Downloads a logo into memory, with limits on where it comes from, its type and its size. The URL
 * is checked before the request is sent; the head callback then judges status and type, and the
 * body callback guards the size. Both callbacks record their reason in failure and stop the
 * transfer, and that reason takes precedence over the client's own error.
 */
#include "downloads/logo.hpp"

#include <optional>
#include <string>

namespace turnpost::downloads {

namespace {

bool allowed_url_char(unsigned char c) {
    // Characters such as "?", "#" and "@" are refused, so a URL with a query, a fragment or user
    // information does not pass.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '/': case '%': case ':': return true;
        default: return false;
    }
}

bool is_image_type(const std::optional<std::string>& type) {
    if (!type || type->size() < 6) return false;
    for (unsigned char c : *type) {
        if (c != '\t' && (c < 32 || c > 126)) return false;
    }
    // The match is case-sensitive: "image/png" passes and "Image/png" does not.
    return type->rfind("image/", 0) == 0;
}

}  // namespace

Result<std::vector<std::uint8_t>> fetch_logo(const Source& site, std::string_view url) {
    // 19 is the length of "wp-content/uploads/", and the two must change together. A shorter URL
    // yields a shorter piece and simply fails the comparison.
    bool ok = url.substr(0, site.prefix().size() + 19) == site.prefix() + "wp-content/uploads/" &&
              url.find("..") == std::string_view::npos;
    for (std::size_t i = 0; ok && i < url.size(); ++i) ok = allowed_url_char(static_cast<unsigned char>(url[i]));
    if (!ok) return fail("Not a league logo");

    std::optional<std::string> failure;
    std::vector<std::uint8_t> body;
    Status sent = net::get(
        site.request(std::string(url)),
        [&](const net::Head& head) {
            if (head.status < 200 || head.status > 299) {
                failure = "Couldn't get the league logo (" + net::standard_status(head.status) + ")";
            } else if (!is_image_type(head.content_type)) {
                failure = "The league logo isn't an image";
            }
            return failure ? net::Flow::stop : net::Flow::go_on;
        },
        [&](std::span<const std::uint8_t> chunk) {
            // Reading ends as soon as the body is known to be too big.
            if (body.size() + chunk.size() > kLogoLimit) {
                failure = "The league logo is too big";
                return net::Flow::stop;
            }
            body.insert(body.end(), chunk.begin(), chunk.end());
            return net::Flow::go_on;
        });
    if (failure) return fail(*failure);
    if (!sent) return fail("Couldn't get the league logo: " + sent.error());
    return body;
}

}  // namespace turnpost::downloads
