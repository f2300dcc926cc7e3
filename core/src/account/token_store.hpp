#pragma once
// The login token kept in the system's credential store, so that the next start can resume a
// session without a new sign-in. The token is opaque text: it is never looked into, changed,
// logged, or put into an error text.
#include <cstddef>
#include <optional>
#include <string>

#include "account/credential_store.hpp"
#include "bridge/result.hpp"

namespace turnpost {

// The token's credential: service "Turnpost", user "token".
CredentialKey token_entry();

// Secrets are stored as UTF-16LE and may be at most this many bytes (1,280 UTF-16 code units).
inline constexpr std::size_t kMaxSecretBytes = 2560;

// Stores `token`, creating the credential or replacing the token kept before. On failure nothing
// changes and the answer is the store's text.
Status save_token(const CredentialStore& store, const std::string& token);

// The stored token; nothing when none is stored or it cannot be read as text.
std::optional<std::string> load_token(const CredentialStore& store);

// Forgets the stored token; every failure is ignored.
void clear_token(const CredentialStore& store);

}  // namespace turnpost
