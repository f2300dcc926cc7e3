/*
 * Keeps one login token under a fixed key, as UTF-16LE bytes in the store that the caller passes
 * in. Saving converts and checks the text before the store is called, so a refused token leaves
 * the stored one alone; loading runs the conversion backwards.
 */
#include "account/token_store.hpp"

#include "account/utf16.hpp"
#include "config/build_config.hpp"

namespace turnpost {

std::string target_name(const CredentialKey& key) { return key.user + "." + key.service; }

CredentialKey token_entry() { return {std::string(build::kProductName), "token"}; }

Status save_token(const CredentialStore& store, const std::string& token) {
    auto secret = utf8_to_utf16le(token);
    if (!secret) return fail("The credential store takes only valid UTF-8 text");
    // Measured after conversion: 1,280 ASCII letters make 2,560 bytes and pass, and one more is
    // refused.
    if (secret->size() > kMaxSecretBytes) {
        return fail("The secret is longer than the credential store's limit of " + std::to_string(kMaxSecretBytes) +
                    " bytes");
    }
    return store.write(token_entry(), *secret);
}

std::optional<std::string> load_token(const CredentialStore& store) {
    auto secret = store.read(token_entry());
    // A failed read and a missing entry both come out as nothing.
    if (!secret.ok() || !secret->has_value()) return std::nullopt;
    return utf16le_to_utf8(**secret);
}

void clear_token(const CredentialStore& store) { static_cast<void>(store.remove(token_entry())); }

}  // namespace turnpost
