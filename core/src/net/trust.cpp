/*
 * Builds OpenSSL certificate stores from root files on disk and keeps them until the process ends.
 * A call looks up the pair of trust kind and extra CA path in a map guarded by a mutex. On a miss,
 * one of the two loaders fills a new store, the extra file is added to it and the store enters the
 * map.
 */
#include "net/trust.hpp"

#include <curl/curl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace turnpost::net {

namespace {

// Where the system keeps the public root list it ships (Mozilla's), one certificate per file.
constexpr const char* kPublicRootsDir = "/usr/share/ca-certificates/mozilla";
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kSystemDir = "/etc/ssl/certs";

void load_public_roots(X509_STORE* store) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error_code overloads a missing or unreadable folder ends the loop instead of
    // throwing.
    for (std::filesystem::directory_iterator it(kPublicRootsDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".crt") files.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the same load order on each run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) X509_STORE_load_file(store, file.c_str());
}

void load_system_store(X509_STORE* store) {
    std::string bundle = kSystemBundle;
    // A bundle path reported by libcurl replaces the built-in one, and is copied before the handle
    // is freed.
    if (CURL* probe = curl_easy_init()) {
        char* cainfo = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &cainfo) == CURLE_OK && cainfo) bundle = cainfo;
        curl_easy_cleanup(probe);
    }
    X509_STORE_load_file(store, bundle.c_str());
    // This registers the folder for lookups by subject hash during verification, while the bundle
    // above is read at once.
    X509_STORE_load_path(store, kSystemDir);
}

// The loaded stores, one per set of roots, released when the process ends.
struct Stores {
    std::mutex mutex;
    std::map<std::pair<Trust, std::string>, X509_STORE*> loaded;
    ~Stores() {
        for (auto& [key, store] : loaded) X509_STORE_free(store);
    }
};

}  // namespace

x509_store_st* trusted_store(Trust trust, const std::string& extra_ca_file) {
    static Stores cache;
    // Held while loading too, so simultaneous first callers wait rather than load the same set
    // twice.
    std::lock_guard lock(cache.mutex);
    auto& stores = cache.loaded;
    // The path is part of the key, so an extra authority stays out of stores requested without it.
    auto key = std::make_pair(trust, extra_ca_file);
    auto found = stores.find(key);
    if (found == stores.end()) {
        X509_STORE* store = X509_STORE_new();
        if (!store) return nullptr;
        if (trust == Trust::public_roots) {
            load_public_roots(store);
        } else {
            load_system_store(store);
        }
        if (!extra_ca_file.empty()) X509_STORE_load_file(store, extra_ca_file.c_str());
        found = stores.emplace(key, store).first;
    }
    // The map keeps one reference and the caller must free this second one; without it, that free
    // would destroy the cached store.
    X509_STORE_up_ref(found->second);
    return found->second;
}

}  // namespace turnpost::net
