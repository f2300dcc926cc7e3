#pragma once
// The page's content-security policy.
#include <span>
#include <string>
#include <string_view>

namespace turnpost::app {

// The configured policy: four directives, in order, separated by "; ". Connections go only to the
// page's own origin, the bridge origin and the league web API host.
std::string configured_policy(std::string_view bridge_origin, std::string_view api_host);

// The policy every HTML page is served with: the configured one plus "script-src" with 'self'
// and the hash sources of the embedded scripts.
std::string page_policy(std::string_view configured, std::span<const std::string_view> script_hashes);

}  // namespace turnpost::app
