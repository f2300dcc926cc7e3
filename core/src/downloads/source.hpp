#pragma once
// Where the league downloads come from and which certificates they trust. The commands pass the
// compiled-in hosts; tests pass their own local servers.
#include <string>

#include "net/http.hpp"

namespace turnpost::downloads {

struct Source {
    std::string host;  // host[:port], no scheme
    net::Trust trust = net::Trust::public_roots;
    std::string extra_ca_file;  // trusted besides the public roots when not empty

    // "https://<host>/"
    std::string prefix() const { return "https://" + host + "/"; }
    net::Request request(std::string url) const {
        net::Request r;
        r.url = std::move(url);
        r.trust = trust;
        r.extra_ca_file = extra_ca_file;
        return r;
    }
};

}  // namespace turnpost::downloads
