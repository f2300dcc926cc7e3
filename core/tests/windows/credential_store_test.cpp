// The token store against the real Credential Manager (under Wine: the prefix's own). The tests
// every platform shares are in token_store_shared.hpp; these check the stored format itself.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "account/token_store.hpp"
#include "account/token_store_shared.hpp"
#include "account/utf16.hpp"

namespace turnpost {

namespace token_tests {

// The prefix the tests run in is their own: the store may be touched.
void prepare_token_store_test() {}

}  // namespace token_tests

namespace {

using token_tests::TokenStore;

constexpr const wchar_t* kTarget = L"token.Turnpost";

// Writes the token credential directly, the way an earlier build wrote it.
void write_as_earlier_build(const SecretBytes& secret) {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(kTarget);
    credential.UserName = const_cast<wchar_t*>(L"token");
    credential.Comment = const_cast<wchar_t*>(L"written by an earlier build");
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = const_cast<LPBYTE>(secret.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

TEST_F(TokenStore, ReadsACredentialWrittenByAnEarlierBuild) {
    const std::string token = "earlier-build-token-\xC3\xA9";
    write_as_earlier_build(*utf8_to_utf16le(token));
    expect_loaded(token);
    // Its secret written outside this program and not valid UTF-16 reads as none.
    write_as_earlier_build(SecretBytes{0x3D, 0xD8, 'a', 0});
    EXPECT_FALSE(load_token(store).has_value());
}

TEST_F(TokenStore, WritesTheStoredFormat) {
    expect_saved("written-here");
    expect_saved("written-here-again");  // replaced in place, not a second credential
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential)) << GetLastError();
    EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(std::wstring(credential->TargetName), kTarget);
    EXPECT_EQ(std::wstring(credential->UserName ? credential->UserName : L""), L"token");
    EXPECT_EQ(credential->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    SecretBytes blob(credential->CredentialBlob, credential->CredentialBlob + credential->CredentialBlobSize);
    CredFree(credential);
    EXPECT_TRUE(blob == *utf8_to_utf16le("written-here-again")) << "the blob is not the UTF-16LE text, unterminated";

    DWORD count = 0;
    PCREDENTIALW* found = nullptr;
    ASSERT_TRUE(CredEnumerateW(L"token.*", 0, &count, &found)) << GetLastError();
    CredFree(found);
    EXPECT_EQ(count, 1u);

    clear_token(store);
    EXPECT_FALSE(CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(TokenStore, ATokenSavedByAnotherProcessIsLoadedHere) {
    // Another copy of the program (a child process of this one) saves the token and ends.
    EXPECT_EXIT(
        {
            std::exit(save_token(system_credential_store(), "saved-by-another-copy").ok() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    expect_loaded("saved-by-another-copy");
}

}  // namespace
}  // namespace turnpost
