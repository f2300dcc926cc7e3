#pragma once
// The certificate roots a request trusts. Each set is loaded once per process into an OpenSSL
// certificate store and shared by every connection that trusts it (loading the roots for each
// connection would cost tens of milliseconds).
#include <string>

#include "net/http.hpp"

struct x509_store_st;

namespace turnpost::net {

// The store for `trust` plus `extra_ca_file` (when not empty); a new reference for the caller, or
// nullptr when nothing could be loaded.
x509_store_st* trusted_store(Trust trust, const std::string& extra_ca_file);

}  // namespace turnpost::net
