#pragma once
// The system's credential store as the token commands see it: generic credentials, each found by
// a service name and a user name, whose secret is read, written and deleted whole. The secret is
// opaque bytes at this level; the encoding and size rules belong to the caller (token_store).
//
// A store is a set of functions, so tests can put a failing or scripted store in its place.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost {

using SecretBytes = std::vector<std::uint8_t>;

struct CredentialKey {
    std::string service;
    std::string user;
};

// The key under which the store files a credential: the user name, a full stop, the service name.
std::string target_name(const CredentialKey& key);

struct CredentialStore {
    // The credential's secret, or nothing when there is no such credential.
    std::function<Result<std::optional<SecretBytes>>(const CredentialKey&)> read;
    // Creates the credential or replaces its secret, in one operation.
    std::function<Status(const CredentialKey&, const SecretBytes&)> write;
    // Deletes the credential; deleting one that does not exist is a failure too.
    std::function<Status(const CredentialKey&)> remove;
};

// The store of the logged-in user's desktop session (the Secret Service on Linux).
CredentialStore system_credential_store();

}  // namespace turnpost
