#pragma once
// Real minisign signatures made at test time: the test build's release key (made when the build
// folder was configured) and a second, unrelated key made here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "update/programs.hpp"

namespace turnpost::testing {

struct KeyPair {
    std::string public_file;
    std::string secret_file;
    std::string public_base64() const { return base64(read_text(public_file)); }
};

inline KeyPair release_key() {
    std::string dir = std::string(TURNPOST_BINARY_DIR) + "/test-pki";
    return {dir + "/update.pub", dir + "/update.key"};
}

class Signer {
public:
    Signer() : other_{dir_ / "other.pub", dir_ / "other.key"} {
        if (run_program({"minisign", "-G", "-W", "-p", other_.public_file, "-s", other_.secret_file}) != 0) {
            ADD_FAILURE() << "minisign could not make a key pair";
        }
    }
    const KeyPair& other_key() const { return other_; }

    // Base64 of the signature file that minisign writes for `content` (-l: the legacy form).
    std::string sign(const std::string& content, const KeyPair& key, bool legacy = false,
                     const std::string& trusted_comment = "timestamp:0\tfile:turnpost-setup.exe") {
        std::string file = dir_ / ("file" + std::to_string(++count_));
        write_file(file, content);
        std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret_file, "-m", file, "-t", trusted_comment};
        if (legacy) argv.push_back("-l");
        if (run_program(argv) != 0) ADD_FAILURE() << "minisign could not sign";
        return base64(read_text(file + ".minisig"));
    }

private:
    TempDir dir_;
    KeyPair other_;
    int count_ = 0;
};

}  // namespace turnpost::testing
