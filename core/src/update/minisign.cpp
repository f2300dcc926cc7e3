/*
 * Each input is Base64 of a whole text file whose own lines hold Base64 again, so base64_decode
 * serves both the wrapper and the inner fields. verify_minisign unwraps and parses the key, then
 * the signature, compares their key ids, and only then does any cryptography through OpenSSL's EVP
 * calls. Two Ed25519 checks with the same key must both pass: one over the data or its digest, one
 * over the signature bytes followed by the trusted comment. The parsers answer nullopt for any
 * malformed content, which becomes one shared message, while a failed outer decoding names the
 * input concerned.
 */
#include "update/minisign.hpp"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>

namespace turnpost {

namespace {

constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";

// Filled from a decoded line of 42 bytes: two algorithm letters, the 8-byte id, then the 32-byte
// key. The id only tells which key is meant; the signature checks rest on `key`.
struct PublicKey {
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 32> key;
};

struct Signature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 64> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature;
};

// The lines of a minisign file, without line ends; trailing empty lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, so the caller must keep that text alive while it uses them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // Without a further '\n', end is npos and substr takes the rest, so a last line lacking
        // its line end still counts.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Checks no bounds: `in` must hold at least at + N bytes. The parsers ensure this by testing the
// exact decoded size first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in, std::size_t at) {
    std::copy(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + N), out.begin());
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 2 || !starts_with(lines[0], "untrusted comment:")) return std::nullopt;
    auto raw = base64_decode(lines[1]);
    // 2 + 8 + 32 = 42 bytes. The size test comes first so that the indexing stays in range. A key
    // carries "Ed" even when the signatures made with it are prehashed.
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
    PublicKey key;
    copy_into(key.key_id, *raw, 2);
    copy_into(key.key, *raw, 10);
    return key;
}

std::optional<Signature> parse_signature(std::string_view text) {
    constexpr std::string_view kTrusted = "trusted comment: ";
    auto lines = lines_of(text);
    // Only trailing empty lines were dropped, so an empty line in between shifts the count and the
    // text is refused.
    if (lines.size() != 4 || !starts_with(lines[0], "untrusted comment:") || !starts_with(lines[2], kTrusted)) {
        return std::nullopt;
    }
    auto raw = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 2 + 8 + 64 = 74 bytes for the signature line; the global signature has no letters or id in
    // front, just 64 bytes.
    if (!raw || raw->size() != 74 || !global || global->size() != 64 || (*raw)[0] != 'E') return std::nullopt;
    Signature sig;
    if ((*raw)[1] == 'D') {
        sig.prehashed = true;
    } else if ((*raw)[1] != 'd') {
        return std::nullopt;
    }
    copy_into(sig.key_id, *raw, 2);
    copy_into(sig.signature, *raw, 10);
    // The prefix, including its space, is left out because the global signature covers only the
    // text after it. A copy is kept since `lines` merely views the caller's text.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(sig.global_signature, *global, 0);
    return sig;
}

// `signature` must point to 64 bytes. Ed25519 does its own hashing, so no digest is named at init
// and the message goes in with one call. EVP_DigestVerify can answer 0 or a negative value on
// failure, hence the comparison with exactly 1.
bool ed25519_verify(const PublicKey& key, const std::uint8_t* signature, const std::uint8_t* message, std::size_t length) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature, 64, message, length) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(const std::vector<std::uint8_t>& data) {
    std::array<std::uint8_t, 64> digest;
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_blake2b512(), nullptr) != 1 || length != 64) {
        return std::nullopt;
    }
    return digest;
}

// Removes the outer Base64 layer. `what` and `file` serve only the error text, which also quotes
// the input as given.
Result<std::string> outer_text(std::string_view base64, std::string_view what, std::string_view file) {
    auto raw = base64_decode(base64);
    if (!raw) {
        return fail("The " + std::string(what) + " `" + std::string(base64) +
                    "` could not be decoded as Base64; it must be the contents of the " + std::string(file) +
                    ", as a string");
    }
    return std::string(raw->begin(), raw->end());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // '=' may stand only in the last two places, and nothing but another '=' may follow it:
        // "QQ==" passes with pad 2, "QQ=A" fails at the 'A'.
        if (c == '=' && i + 2 >= text.size()) {
            ++pad;
        } else if (!alphabet || pad > 0) {
            return std::nullopt;
        }
    }
    // Empty text decodes to no bytes instead of failing, so the parsers' line counts are what
    // refuse an empty key or signature.
    if (text.empty()) return std::vector<std::uint8_t>();
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    // EVP_DecodeBlock writes three bytes per group and counts padding as zero bytes. "QQ==" gives
    // 3 bytes, and taking off pad = 2 leaves the single byte 'A'.
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - pad);
    return out;
}

Status verify_minisign(const std::vector<std::uint8_t>& data, std::string_view signature, std::string_view public_key) {
    auto key_text = outer_text(public_key, "public key", "public key file");
    if (!key_text) return std::move(key_text).take_error();
    auto key = parse_public_key(*key_text);
    if (!key) return fail(kInvalidEncoding);
    auto sig_text = outer_text(signature, "signature", "signature file");
    if (!sig_text) return std::move(sig_text).take_error();
    auto sig = parse_signature(*sig_text);
    if (!sig) return fail(kInvalidEncoding);
    // Compared before any verification so that a mismatched key gets its own message instead of a
    // general failure.
    if (sig->key_id != key->key_id) return fail("The signature was created with a different key than the one provided");

    bool good;
    if (sig->prehashed) {
        auto digest = blake2b512(data);
        good = digest && ed25519_verify(*key, sig->signature.data(), digest->data(), digest->size());
    } else {
        good = ed25519_verify(*key, sig->signature.data(), data.data(), data.size());
    }
    // The trusted comment is signed together with the file's signature.
    std::vector<std::uint8_t> global(sig->signature.begin(), sig->signature.end());
    // The order matters: the 64 signature bytes first, then the comment text, with nothing between
    // them.
    global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (!good || !ed25519_verify(*key, sig->global_signature.data(), global.data(), global.size())) {
        return fail("The signature verification failed");
    }
    return {};
}

}  // namespace turnpost
