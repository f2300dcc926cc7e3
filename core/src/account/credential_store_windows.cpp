// The credential store on Windows: the Credential Manager. Each credential is a generic
// credential filed under its target name, with the user name as its credential user name, the
// caller's bytes as its blob, and enterprise persistence (it stays for the Windows user across
// log-ons until it is deleted).
#include <windows.h>
#include <wincred.h>

#include "account/credential_store.hpp"
#include "platform/win32.hpp"

namespace turnpost {

namespace {

using platform::win32::widen;

Error store_failure(DWORD code) {
    return fail("The system's credential store failed: " + platform::win32::system_message(code));
}

Result<std::optional<SecretBytes>> read_secret(const CredentialKey& key) {
    std::wstring target = widen(target_name(key));
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return std::optional<SecretBytes>();
        return store_failure(code);
    }
    const auto* blob = credential->CredentialBlob;
    SecretBytes secret(blob, blob + credential->CredentialBlobSize);
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return std::optional<SecretBytes>(std::move(secret));
}

Status write_secret(const CredentialKey& key, const SecretBytes& secret) {
    std::wstring target = widen(target_name(key));
    std::wstring user = widen(key.user);
    std::wstring comment = widen(key.service + " sign-in");
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = const_cast<LPBYTE>(secret.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&credential, 0)) return store_failure(GetLastError());
    return {};
}

Status remove_secret(const CredentialKey& key) {
    std::wstring target = widen(target_name(key));
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return fail("The system's credential store holds no such credential");
        return store_failure(code);
    }
    return {};
}

}  // namespace

CredentialStore system_credential_store() { return {read_secret, write_secret, remove_secret}; }

}  // namespace turnpost
