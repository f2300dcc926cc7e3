#pragma once
// The certificate roots a request trusts, as one PEM text for libcurl.
#include <optional>
#include <string>

#include "net/http.hpp"

namespace turnpost::net {

// The PEM text of the roots `trust` names plus `extra_ca_file` (when not empty); nothing when the
// client's own defaults serve (the system store without an extra file).
std::optional<std::string> trusted_roots_pem(Trust trust, const std::string& extra_ca_file);

}  // namespace turnpost::net
