// The credential store on Linux: the desktop session's Secret Service, through libsecret. Each
// credential is one item of the Secret Service's generic-password schema in the default
// collection, found by its target, service and user names; its secret is stored as the raw bytes
// the caller gives.
#include <libsecret/secret.h>

#include <memory>

#include "account/credential_store.hpp"

namespace turnpost {

namespace {

// The entry with the null name ends the attribute list. With SECRET_SCHEMA_NONE the schema's name
// takes part in the match as well, so changing the name or an attribute would leave credentials
// stored earlier unfound.
const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_NONE,
    {
        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The tables here are made without key or value destroy functions, so dropping the last reference
// frees the table but not the strings it points to.
struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueDeleter>;

// The attributes that identify one credential. The strings must outlive the table.
struct Lookup {
    // Members are destroyed in reverse order, so the table goes before the strings it points into.
    // Keep it declared last; its initialiser also comes after those of the strings.
    std::string target;
    CredentialKey key;
    Attributes table;

    // Copies the key so that the table points into this object's own strings; a Lookup must
    // therefore stay where it was built. User "token" and service "Turnpost" give the target
    // "token.Turnpost".
    explicit Lookup(const CredentialKey& k) : target(target_name(k)), key(k), table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table.get(), const_cast<char*>("target"), target.data());
        g_hash_table_insert(table.get(), const_cast<char*>("service"), key.service.data());
        g_hash_table_insert(table.get(), const_cast<char*>("user"), key.user.data());
    }
};

// Takes over the error: the message is copied before g_clear_error frees it, so callers must not
// touch their pointer afterwards. A null error gives "unknown error".
Error store_failure(GError* error) {
    std::string message = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("The system's credential store failed: " + message);
}

Result<std::optional<SecretBytes>> read_secret(const CredentialKey& key) {
    Lookup lookup(key);
    GError* error = nullptr;
    Value value(secret_password_lookupv_binary_sync(&kSchema, lookup.table.get(), nullptr, &error));
    // A null value comes back both for a failure and for no match, so the error has to be looked
    // at first. No match is a success that holds nothing.
    if (error) return store_failure(error);
    if (!value) return std::optional<SecretBytes>();
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    // The data belongs to the value, so it is copied out before the value is released. The length
    // is used because the secret may hold zero bytes.
    return std::optional<SecretBytes>(SecretBytes(bytes, bytes + length));
}

Status write_secret(const CredentialKey& key, const SecretBytes& secret) {
    Lookup lookup(key);
    // The size is passed explicitly since UTF-16LE text has zero bytes in it: "A" is 41 00, which
    // would otherwise end the secret early.
    Value value(secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                                 "application/octet-stream"));
    // A name for people to read in keyring tools, such as "Turnpost (token)"; lookups go by the
    // attributes.
    std::string label = key.service + " (" + key.user + ")";
    GError* error = nullptr;
    if (!secret_password_storev_binary_sync(&kSchema, lookup.table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                            value.get(), nullptr, &error)) {
        return store_failure(error);
    }
    return {};
}

Status remove_secret(const CredentialKey& key) {
    Lookup lookup(key);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(&kSchema, lookup.table.get(), nullptr, &error);
    if (error) return store_failure(error);
    // False without an error means that nothing matched, which this store reports as a failure.
    if (!removed) return fail("The system's credential store holds no such credential");
    return {};
}

}  // namespace

CredentialStore system_credential_store() { return {read_secret, write_secret, remove_secret}; }

}  // namespace turnpost
