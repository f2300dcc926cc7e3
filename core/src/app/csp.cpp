/*
 * Builds the content-security policy as text in two steps, the second extending the first.
 */
#include "app/csp.hpp"

namespace turnpost::app {

std::string configured_policy(std::string_view bridge_origin, std::string_view api_host) {
    std::string policy = "default-src 'self'; img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'";
    policy += "; connect-src 'self' ";
    policy += bridge_origin;
    policy += " https://";
    policy += api_host;
    return policy;
}

std::string page_policy(std::string_view configured, std::span<const std::string_view> script_hashes) {
    std::string policy(configured);
    // Hashes follow separated by spaces: two of them give "; script-src 'self' hash1 hash2", none
    // leaves just 'self'.
    policy += "; script-src 'self'";
    for (auto hash : script_hashes) {
        policy += ' ';
        policy += hash;
    }
    return policy;
}

}  // namespace turnpost::app
