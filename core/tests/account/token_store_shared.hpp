#pragma once
// What the login-token store must do on every platform, run against that platform's real
// credential store. Each platform's test program includes this header once and defines
// `prepare_token_store_test()`, which makes sure the test may touch the store it runs against.
//
// Tokens are compared with EXPECT_TRUE, never printed: a failing test must not show a token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/token_store.hpp"
#include "account/utf16.hpp"

namespace turnpost::token_tests {

// Called before every test; a fatal failure in it skips the test.
void prepare_token_store_test();

inline bool holds(const std::string& text, const std::string& token) { return text.find(token) != std::string::npos; }

// A token of `units` UTF-16 code units.
inline std::string ascii_token(std::size_t units) {
    std::string token;
    for (std::size_t i = 0; i < units; ++i) token.push_back(static_cast<char>('a' + i % 26));
    return token;
}

// 640 astral characters: 1,280 UTF-16 code units in 2,560 bytes.
inline std::string astral_token() {
    std::string astral;
    for (int i = 0; i < 640; ++i) astral += "\xF0\x9F\x98\x80";
    return astral;
}

// Tokens whose secret is exactly at the limit, and tokens one code unit over it.
inline std::vector<std::string> tokens_at_the_limit() { return {ascii_token(1280), astral_token()}; }
inline std::vector<std::string> tokens_over_the_limit() {
    return {ascii_token(1281), astral_token() + "a", "\xC3\xA9" + ascii_token(1280)};
}

// Stored secrets that are not UTF-16LE text: an odd length, an unpaired high and an unpaired low
// surrogate.
inline std::vector<SecretBytes> secrets_that_are_not_text() {
    return {SecretBytes{'a', 0, 'b'}, SecretBytes{'a', 0, 0x3D, 0xD8}, SecretBytes{0x00, 0xDE}};
}

// An accented letter, an astral character and a euro sign.
inline const std::string kNonAsciiToken = "caf\xC3\xA9-\xF0\x9F\x98\x80-\xE2\x82\xAC";

class TokenStore : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_token_store_test();
        if (HasFatalFailure()) return;
        clear_token(store);
    }
    void TearDown() override { clear_token(store); }

    // Failures name what went wrong, never the token.
    void expect_saved(const std::string& token) {
        Status saved = save_token(store, token);
        bool leaked = !saved.ok() && holds(saved.error(), token);
        ASSERT_FALSE(leaked) << "the error text holds the token";
        ASSERT_TRUE(saved.ok()) << saved.error();
    }
    // The refusal's text, checked not to hold the token.
    std::string refused(const std::string& token) {
        Status saved = save_token(store, token);
        EXPECT_FALSE(saved.ok()) << "the token was saved";
        if (saved.ok()) return {};
        bool leaked = holds(saved.error(), token);
        EXPECT_FALSE(leaked) << "the error text holds the token";
        return leaked ? std::string() : saved.error();
    }
    void expect_loaded(const std::string& expected) {
        auto loaded = load_token(store);
        ASSERT_TRUE(loaded.has_value()) << "no token was loaded";
        EXPECT_TRUE(*loaded == expected) << "the loaded token differs (" << loaded->size() << " bytes, expected "
                                         << expected.size() << ")";
    }

    CredentialStore store = system_credential_store();
};

TEST_F(TokenStore, NothingSavedLoadsNull) { EXPECT_FALSE(load_token(store).has_value()); }

TEST_F(TokenStore, LaterSaveReplacesEarlierToken) {
    expect_saved("first-token");
    expect_saved("second-token");
    expect_loaded("second-token");
}

TEST_F(TokenStore, ClearForgetsTheTokenAndIgnoresAMissingOne) {
    clear_token(store);  // nothing stored: ignored
    EXPECT_FALSE(load_token(store).has_value());
    expect_saved("a-token");
    clear_token(store);
    EXPECT_FALSE(load_token(store).has_value());
    EXPECT_FALSE(store.remove(token_entry()).ok()) << "deleting a missing credential counts as a failure";
}

TEST_F(TokenStore, SecretIsUtf16LeAndNonAsciiComesBackWhole) {
    expect_saved(kNonAsciiToken);
    auto raw = store.read(token_entry());
    ASSERT_TRUE(raw.ok() && raw->has_value());
    EXPECT_TRUE(**raw == *utf8_to_utf16le(kNonAsciiToken)) << "the stored secret is not the token's UTF-16LE form";
    expect_loaded(kNonAsciiToken);
}

TEST_F(TokenStore, SizeLimitCountsUtf16Units) {
    // 1,280 units are stored whole: ASCII, and astral characters that take two units each.
    for (const std::string& fits : tokens_at_the_limit()) {
        expect_saved(fits);
        expect_loaded(fits);
    }
    // One unit more is refused, and the token stored before stays.
    expect_saved("kept-token");
    for (const std::string& too_long : tokens_over_the_limit()) {
        std::string text = refused(too_long);
        EXPECT_NE(text.find("2560"), std::string::npos) << text;
        expect_loaded("kept-token");
    }
}

TEST_F(TokenStore, TextThatIsNotValidInTheStoredEncoding) {
    // A token the page cannot have sent as text is refused; the stored one stays.
    expect_saved("kept-token");
    std::string text = refused("bad\xC3(token");
    EXPECT_NE(text.find("UTF-8"), std::string::npos) << text;
    expect_loaded("kept-token");
    // A stored secret that is not UTF-16 text loads as null.
    for (const SecretBytes& broken : secrets_that_are_not_text()) {
        ASSERT_TRUE(store.write(token_entry(), broken).ok());
        EXPECT_FALSE(load_token(store).has_value());
    }
}

}  // namespace turnpost::token_tests
