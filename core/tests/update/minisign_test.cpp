/*
 * Checks verify_minisign with signatures that the minisign program makes during the test, and
 * base64_decode with fixed texts. A good signature file is taken apart into its lines, one part is
 * changed, and the lines are joined and encoded again, so that a refusal can be put down to that
 * one change. The fixture's signer supplies the signatures and a second key pair, while the
 * release key pair comes from the build folder and must match the key compiled into the program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/build_config.hpp"
#include "update/minisign.hpp"
#include "update/signing.hpp"

namespace turnpost {
namespace {

using testing::base64;
using testing::read_text;

// Copies by iterator, so zero bytes inside the text are kept.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Text that does not decode comes back empty, so lines() then finds no line and the size check or
// at() in the tests fails.
std::string decoded(const std::string& b64) {
    auto raw = base64_decode(b64);
    return raw ? std::string(raw->begin(), raw->end()) : std::string();
}

// The signature file's four lines.
std::vector<std::string> lines(const std::string& sig_b64) {
    // Only text ended by a line feed counts as a line; anything after the last one is dropped.
    // "a\nb\n" gives {"a", "b"}, and so does "a\nb\nc".
    std::vector<std::string> out;
    std::string text = decoded(sig_b64);
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) out.push_back(text.substr(start, at - start));
    return out;
}

// The reverse of lines(): each line gets its line feed back, the last one included, and the whole
// is encoded again.
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return base64(text);
}

// The signer is shared by the whole suite because making one runs minisign to create a key pair.
// It is made before the first test and deleted after the last, which also removes its temporary
// folder.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signer = new testing::Signer(); }
    static void TearDownTestSuite() {
        delete signer;
        signer = nullptr;
    }
    static testing::Signer* signer;
    // The explicit length keeps the zero byte in the middle from ending the text. It counts the 22
    // characters written plus the literal's own closing zero, so 23 is the largest length that
    // stays inside the literal.
    const std::string installer = std::string("MZ installer bytes \0\x01\xff", 23);
    const testing::KeyPair release = testing::release_key();
};
testing::Signer* Minisign::signer = nullptr;

TEST_F(Minisign, CompiledInKeyIsTheTestReleaseKey) {
    EXPECT_EQ(build::kUpdatePublicKey, release.public_base64());
    // 152 characters are 38 groups of four, which is a key file of 112 to 114 bytes.
    EXPECT_EQ(build::kUpdatePublicKey.size(), 152u);
}

TEST_F(Minisign, GoodSignaturesInBothForms) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        std::string sig = signer->sign(std::string(installer), release, legacy);
        // The form is the one asked for: "ED" prehashed, "Ed" legacy.
        EXPECT_EQ(decoded(lines(sig).at(1)).substr(0, 2), legacy ? "Ed" : "ED");
        Status ok = verify_minisign(bytes(installer), sig, build::kUpdatePublicKey);
        EXPECT_TRUE(ok.ok()) << ok.error();
        // A file of no bytes is signed and verified like any other.
        Status empty = verify_minisign({}, signer->sign("", release, legacy), build::kUpdatePublicKey);
        EXPECT_TRUE(empty.ok()) << empty.error();
    }
}

TEST_F(Minisign, RefusesWhatDoesNotVerify) {
    const std::string kFailed = "The signature verification failed";
    const std::string kOtherKey = "The signature was created with a different key than the one provided";
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        std::string good = signer->sign(installer, release, legacy);
        auto good_lines = lines(good);
        ASSERT_EQ(good_lines.size(), 4u);

        std::string tampered = installer;
        // Turns the `i` at index 3 into `I` (0x69 to 0x49); the length stays the same, so only the
        // content can give the change away.
        tampered[3] ^= 0x20;
        std::string longer = installer + "x";

        // The other key's signature, carrying the release key's id: the key id matches, the
        // signature does not.
        auto forged = lines(signer->sign(installer, signer->other_key(), legacy));
        std::string raw_forged = decoded(forged[1]);
        // The decoded signature line is two bytes of algorithm, eight of key id, then the
        // signature itself. Only the id is swapped here.
        raw_forged.replace(2, 8, decoded(good_lines[1]).substr(2, 8));
        forged[1] = base64(raw_forged);

        auto comment_changed = good_lines;
        // The file's own signature in the second line still fits; the fourth line's signature,
        // which also covers the trusted comment, is what no longer does.
        comment_changed[2] = "trusted comment: timestamp:0\tfile:other.exe";

        struct Case {
            const char* name;
            std::string data;
            std::string signature;
            std::string key;
            std::string error;
        };
        const std::vector<Case> cases = {
            {"tampered file", tampered, good, std::string(build::kUpdatePublicKey), kFailed},
            {"file with a byte more", longer, good, std::string(build::kUpdatePublicKey), kFailed},
            {"other key", installer, signer->sign(installer, signer->other_key(), legacy),
             std::string(build::kUpdatePublicKey), kOtherKey},
            {"checked against the other key", installer, good, signer->other_key().public_base64(), kOtherKey},
            {"other key under our key id", installer, join(forged), std::string(build::kUpdatePublicKey), kFailed},
            {"trusted comment changed", installer, join(comment_changed), std::string(build::kUpdatePublicKey), kFailed},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Status s = verify_minisign(bytes(c.data), c.signature, c.key);
            ASSERT_FALSE(s.ok());
            // The exact text matters: a key id that differs is reported as another key, a matching
            // id with a wrong signature as a failed verification.
            EXPECT_EQ(s.error(), c.error);
        }
    }
}

TEST_F(Minisign, RefusesMalformedSignaturesAndKeys) {
    const std::string kInvalid = "Invalid encoding in minisign data";
    const std::string key(build::kUpdatePublicKey);
    std::string good = signer->sign(installer, release);
    auto l = lines(good);
    // Works on a copy, so each row differs from the good signature in one line only.
    auto with = [&](std::size_t i, const std::string& line) {
        auto copy = l;
        copy[i] = line;
        return join(copy);
    };
    std::string raw_sig = decoded(l[1]);
    std::string pub = read_text(release.public_file);
    // The key is the second line of the public file: 56 Base64 characters, which decode to 42
    // bytes. The row that keeps 41 of them is therefore one byte short.
    std::string pub_raw = decoded(pub.substr(pub.find('\n') + 1, 56));

    struct Case {
        const char* name;
        std::string signature;
        std::string key;
        std::string error;
    };
    // An empty `error` means that the loop looks only for the part of the message about Base64,
    // not for the whole text. The other rows must match exactly.
    const std::vector<Case> cases = {
        {"signature not Base64", "not base64!", key,
         "The signature `not base64!` could not be decoded as Base64; it must be the contents of the signature file, "
         "as a string"},
        {"signature Base64 with a line break", good.substr(0, 40) + "\n" + good.substr(40), key, ""},
        {"signature file of one line", base64("untrusted comment: x\n"), key, kInvalid},
        {"signature lines missing", join({l[0], l[1]}), key, kInvalid},
        {"extra line", join({l[0], l[1], l[2], l[3], "more"}), key, kInvalid},
        {"no untrusted comment", with(0, "comment: x"), key, kInvalid},
        {"no trusted comment", with(2, "comment: x"), key, kInvalid},
        {"signature line not Base64", with(1, "@@@@"), key, kInvalid},
        {"signature line too short", with(1, base64(raw_sig.substr(0, 73))), key, kInvalid},
        {"unknown algorithm", with(1, base64("Xd" + raw_sig.substr(2))), key, kInvalid},
        {"global signature too short", with(3, base64(decoded(l[3]).substr(0, 63))), key, kInvalid},
        {"key not Base64", good, "RWS=key", ""},
        {"key file of one line", good, base64(pub.substr(0, pub.find('\n') + 1)), kInvalid},
        {"key line not Base64", good, base64(pub.substr(0, pub.find('\n') + 1) + "RWS*\n"), kInvalid},
        {"key of the wrong length", good, base64(pub.substr(0, pub.find('\n') + 1) + base64(pub_raw.substr(0, 41)) + "\n"),
         kInvalid},
        {"key of another algorithm", good, base64(pub.substr(0, pub.find('\n') + 1) + base64("EX" + pub_raw.substr(2)) + "\n"),
         kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Status s = verify_minisign(bytes(installer), c.signature, c.key);
        ASSERT_FALSE(s.ok());
        if (!c.error.empty()) {
            EXPECT_EQ(s.error(), c.error);
        } else {
            EXPECT_NE(s.error().find("could not be decoded as Base64"), std::string::npos) << s.error();
        }
    }
    // Line ends written as CR LF read like LF.
    std::string crlf;
    for (const auto& line : l) crlf += line + "\r\n";
    EXPECT_TRUE(verify_minisign(bytes(installer), base64(crlf), key).ok());
}

TEST(Base64, DecodesStrictly) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // "/+/+" covers the last two letters of the alphabet: the values 63, 62, 63, 62 join to the
    // bytes ff ef fe. The refused texts have padding that is missing, too long or misplaced, a
    // blank or line feed, or the `-` and `_` of the URL alphabet.
    const std::vector<Case> cases = {
        {"", ""},           {"QQ==", "A"},       {"QUI=", "AB"},     {"QUJD", "ABC"},   {"QUJDRA==", "ABCD"},
        {"/+/+", "\xff\xef\xfe"},
        {"QQ=", std::nullopt}, {"QQ", std::nullopt}, {"Q===", std::nullopt}, {"Q=Q=", std::nullopt},
        {"QU JD", std::nullopt}, {"QUJD\n", std::nullopt}, {"QU-_", std::nullopt}, {"====", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto out = base64_decode(c.text);
        ASSERT_EQ(out.has_value(), c.bytes.has_value());
        if (out) {
            EXPECT_EQ(std::string(out->begin(), out->end()), *c.bytes);
        }
    }
}

}  // namespace
}  // namespace turnpost
