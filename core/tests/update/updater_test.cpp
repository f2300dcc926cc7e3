// The updater against a local HTTPS server: manifests, release files, real signatures and a fake
// installer that records how it was started.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/runtime.hpp"
#include "commands/table.hpp"
#include "config/build_config.hpp"
#include "support/https_server.hpp"
#include "update/programs.hpp"
#include "update/signing.hpp"
#include "update/updater.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The version taken as running. The manifests below are older than, equal to or newer than this
// one, so their versions must move along with it.
const std::string kCurrent = "0.2.28";
const std::string kManifestPath = "/dorvel/latest.json";

// A manifest naming one release file per platform key given.
std::string manifest(const std::string& version, const std::vector<std::pair<std::string, std::string>>& platforms,
                     const std::string& signature = "c2ln", const std::string& extra = "") {
    // Every member gets the same signature text. The default is enough for tests that only check
    // for a release, since check_update offers one without verifying anything.
    Json platform_members = Json::object();
    for (const auto& [key, url] : platforms) platform_members[key] = {{"url", url}, {"signature", signature}};
    Json m = {{"version", version}, {"pub_date", "2026-12-01T10:00:00Z"}, {"platforms", platform_members}};
    std::string text = m.dump();
    // Goes in as text just before the closing brace, because a Json object cannot hold the same
    // member twice. With `"pub_date":"soon"` as the extra, the text carries two dates, the good
    // one first.
    if (!extra.empty()) text.insert(text.size() - 1, "," + extra);  // after the others: it wins
    return text;
}

test::Reply json_reply(const std::string& body) { return test::Reply::ok(body, "application/json"); }

// Each test gets its own server and temporary folders, so routes, recorded requests and saved
// installers do not carry over from one test to the next. Only the signer with its key pair is
// shared.
class Updater : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signer = new testing::Signer(); }
    static void TearDownTestSuite() {
        delete signer;
        signer = nullptr;
    }

    // Built anew on each call from the fixture's server, the compiled-in key and the test
    // authority's certificate, so a test can change its copy, as the one for unreachable servers
    // does with `endpoint`. The values go by position and must keep the order of the settings'
    // members.
    UpdaterSettings settings() const {
        return {server.url(kManifestPath), std::string(build::kUpdatePublicKey), "passive", kPlatformKeys,
                test::test_pki().ca().string(), temp_root.path().string()};
    }

    // Serves `installer`, signed as given, as the release 0.2.29 for windows-x86_64-nsis.
    void publish(const std::string& installer, const std::string& signature, test::Reply file_reply) {
        // Whatever body the caller's reply had is replaced by the installer; its status, chunk
        // size and length setting stay as given.
        file_reply.body = installer;
        server.route("/releases/setup.exe", file_reply);
        server.route(kManifestPath, json_reply(manifest("0.2.29", {{"windows-x86_64-nsis", server.url("/releases/setup.exe")}},
                                                        signature)));
    }

    // What one install_update call left behind. The answer starts as a text, so it cannot be
    // mistaken for the null that means nothing newer was found.
    struct Installed {
        Result<Json> answer = Json("not run");
        std::vector<Progress> progress;
        std::vector<int> exit_codes;
    };
    // Runs one whole update and collects what it reports. The exit callback only notes the code,
    // so the test process lives on and can count how often the end was asked for.
    Installed install() {
        Installed result;
        std::mutex mutex;
        // The number is arbitrary, but each message must carry it back. The lock keeps the list
        // whole should messages come from another thread.
        Channel channel(7, [&](std::uint64_t id, const Json& message) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(id, 7u);
            // A message holds `done` and `total` and nothing else.
            EXPECT_EQ(message.size(), 2u);
            result.progress.push_back({message.at("done").get<std::uint64_t>(), message.at("total").get<std::uint64_t>()});
        });
        result.answer = install_update(settings(), kCurrent, channel, [&](int code) { result.exit_codes.push_back(code); });
        return result;
    }

    std::size_t requests_for(const std::string& target) const {
        std::size_t n = 0;
        // The comparison counts as 1 or 0, so this adds up the matching requests.
        for (const auto& seen : server.requests()) n += seen.target == target;
        return n;
    }

    static testing::Signer* signer;
    test::HttpsServer server;
    TempDir temp_root;  // where the installer's private folder goes
    TempDir out;        // where the fake installer writes its record
    const testing::KeyPair release_key = testing::release_key();
};
testing::Signer* Updater::signer = nullptr;

TEST_F(Updater, CheckComparesVersionsAndChoosesThePlatformFile) {
    const std::string nsis = "https://files.example/nsis.exe";
    const std::string plain = "https://files.example/plain.exe";
    const std::string kFallback =
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
        "`platforms` object";
    // `version` tells apart two outcomes without an error: a value is an offer, none means the
    // running version is kept. `notes` and `url` matter only for an offer.
    struct Case {
        const char* name;
        test::Reply reply;
        std::string error;                    // empty: no failure
        std::optional<std::string> version;   // the offer's version; nothing: no offer
        std::optional<std::string> notes = std::nullopt;
        std::string url = "";
    };
    test::Reply no_content = test::Reply::status_only(204);
    no_content.body = "";
    // The body would fail to parse, so an answer without an error shows that status 204 ends the
    // check before the body is read.
    test::Reply no_content_with_junk = test::Reply::status_only(204);
    no_content_with_junk.body = "{ not json";
    // The version rows fix the order used: 0.2.28-beta.1 ranks below 0.2.28 and is not offered,
    // but 0.2.28+2 ranks above it, so the build part counts here. The platform file is looked for
    // only once a version is newer: a manifest for Linux alone gives no offer at 0.2.28, while one
    // for macOS alone is an error at 0.2.29.
    const std::vector<Case> cases = {
        {"same version", json_reply(manifest("0.2.28", {{"windows-x86_64-nsis", nsis}})), "", std::nullopt},
        {"older version", json_reply(manifest("0.2.27", {{"windows-x86_64-nsis", nsis}})), "", std::nullopt},
        {"pre-release of the running version", json_reply(manifest("0.2.28-beta.1", {{"windows-x86_64", plain}})), "",
         std::nullopt},
        {"same version, no member for this platform", json_reply(manifest("0.2.28", {{"linux-x86_64", plain}})), "",
         std::nullopt},
        {"newer, with a v", json_reply(manifest("v0.2.29", {{"windows-x86_64-nsis", nsis}})), "", "0.2.29", std::nullopt, nsis},
        {"newer pre-release", json_reply(manifest("0.2.29-beta.1", {{"windows-x86_64-nsis", nsis}})), "", "0.2.29-beta.1",
         std::nullopt, nsis},
        {"running version with a build part", json_reply(manifest("0.2.28+2", {{"windows-x86_64-nsis", nsis}})), "",
         "0.2.28+2", std::nullopt, nsis},
        {"notes", json_reply(manifest("0.2.29", {{"windows-x86_64-nsis", nsis}}, "c2ln", R"("notes":"Faster sync")")), "",
         "0.2.29", "Faster sync", nsis},
        {"both members: nsis first", json_reply(manifest("0.2.29", {{"windows-x86_64", plain}, {"windows-x86_64-nsis", nsis}})),
         "", "0.2.29", std::nullopt, nsis},
        {"only the plain member", json_reply(manifest("0.2.29", {{"windows-x86_64", plain}})), "", "0.2.29", std::nullopt, plain},
        {"another platform only", json_reply(manifest("0.2.29", {{"darwin-aarch64", plain}})), kFallback, std::nullopt},
        {"top-level file",
         json_reply(R"({"version":"0.2.30","notes":null,"url":")" + plain + R"(","signature":"c2ln"})"), "", "0.2.30",
         std::nullopt, plain},
        {"no url", json_reply(R"({"version":"0.2.30","signature":"c2ln"})"),
         "the `url` field was not set on the updater response", std::nullopt},
        {"bad date", json_reply(manifest("0.2.29", {{"windows-x86_64", plain}}, "c2ln", R"("pub_date":"soon")")),
         "invalid value for `pub_date`: soon", std::nullopt},
        {"not JSON", json_reply("<html>oops</html>"), "the release JSON could not be read: ", std::nullopt},
        {"no content", no_content, "", std::nullopt},
        {"no content, body not read", no_content_with_junk, "", std::nullopt},
        {"not found", test::Reply::status_only(404), "Could not fetch a valid release JSON from the remote", std::nullopt},
        {"server error", test::Reply::status_only(503), "Could not fetch a valid release JSON from the remote", std::nullopt},
        {"other success status", [&] {
             // A function called on the spot, because the status has to be changed after the reply
             // is made. Status 203 must be read just like 200.
             test::Reply r = json_reply(manifest("0.2.29", {{"windows-x86_64", plain}}));
             r.status = 203;
             return r;
         }(),
         "", "0.2.29", std::nullopt, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(kManifestPath, c.reply);
        // Both entry points get the same reply: check_release gives the offer with its file,
        // check_update the JSON for the caller. They must agree on whether there is an offer and
        // on the error text.
        auto release = check_release(settings(), kCurrent);
        Result<Json> answer = check_update(settings(), kCurrent);
        if (!c.error.empty()) {
            ASSERT_FALSE(release.ok());
            ASSERT_FALSE(answer.ok());
            // Only the beginning is compared, since the message for text that is not JSON goes on
            // with the parser's details.
            EXPECT_EQ(answer.error().substr(0, c.error.size()), c.error) << answer.error();
            EXPECT_EQ(release.error(), answer.error());
            continue;
        }
        ASSERT_TRUE(release.ok()) << release.error();
        ASSERT_TRUE(answer.ok()) << answer.error();
        if (!c.version) {
            EXPECT_FALSE(release->has_value());
            EXPECT_EQ(*answer, Json(nullptr));
            continue;
        }
        ASSERT_TRUE(release->has_value());
        // The file's url is checked on the release because the JSON answer does not carry it.
        EXPECT_EQ((*release)->file.url, c.url);
        Json expected = {{"version", *c.version}, {"current", kCurrent}, {"notes", c.notes ? Json(*c.notes) : Json(nullptr)}};
        // Comparing the whole text also catches a member too many, and absent notes must appear as
        // null instead of being left out.
        EXPECT_EQ(answer->dump(), expected.dump());
    }
    // Every check asked for JSON.
    for (const auto& seen : server.requests()) EXPECT_EQ(seen.header("Accept"), "application/json");
}

TEST_F(Updater, CheckFailsWithTheClientsTextWhenTheServerCannotBeReached) {
    UpdaterSettings s = settings();
    // Nothing listens there once the server is gone.
    std::string endpoint;
    {
        // The server lives only in this block, so its address is a real one that has stopped
        // answering by the time it is used.
        test::HttpsServer gone;
        endpoint = gone.url(kManifestPath);
    }
    s.endpoint = endpoint;
    auto answer = check_update(s, kCurrent);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "error sending request for url (" + endpoint + ")");

    // A server whose certificate comes from an authority the updater does not trust.
    TempDir other_pki_dir;
    test::Pki other = test::make_pki(other_pki_dir.path());
    test::HttpsServer untrusted(other);
    // The manifest offers a newer version, so a client that ignored the certificate would answer
    // with an offer and fail the test. The settings still name the first authority, and the error
    // reads the same as for a server that is gone.
    untrusted.route(kManifestPath, json_reply(manifest("0.2.29", {{"windows-x86_64", "https://h/x"}})));
    s.endpoint = untrusted.url(kManifestPath);
    answer = check_update(s, kCurrent);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "error sending request for url (" + s.endpoint + ")");
}

TEST_F(Updater, GoodUpdateStartsTheVerifiedInstallerAndEndsWithZero) {
    // The two rows cover both signature forms and both ways of sending the file, so each form is
    // paired with only one way.
    struct Case {
        const char* name;
        bool legacy;
        bool send_length;
    };
    for (const Case& c : {Case{"prehashed, with length", false, true}, Case{"legacy, without length", true, false}}) {
        SCOPED_TRACE(c.name);
        TempDir record_dir;
        std::string record = record_dir / "record";
        // The padding is a shell comment, so the script still runs. It makes the file larger than
        // 200,000 bytes, which takes at least 13 chunks of 16,384 and so gives the progress checks
        // several steps to look at.
        std::string installer = testing::fake_installer(record) + "# " + std::string(200000, 'x') + "\n";
        // The body stays empty here because publish() fills in the installer.
        test::Reply file = test::Reply::ok("");
        file.send_length = c.send_length;
        file.chunk_size = 16384;
        publish(installer, signer->sign(installer, release_key, c.legacy), file);

        Installed done = install();
        ASSERT_TRUE(done.answer.ok()) << done.answer.error();
        // The end is asked for exactly once, with code 0.
        EXPECT_EQ(done.exit_codes, std::vector<int>{0});

        // The installer ran from a private folder, in passive mode, with the bytes that were verified.
        std::string recorded = testing::wait_for_file(record);
        std::vector<fs::path> folders(fs::directory_iterator(temp_root.path()), fs::directory_iterator());
        ASSERT_EQ(folders.size(), 1u);
        std::string path = (folders[0] / "turnpost-installer").string();
        EXPECT_EQ(recorded, path + "\n700\n/passive\n/update\n");
        EXPECT_EQ(testing::read_text(path), installer);
        // Both rows use the same root, so the folder must go before the next round expects to find
        // exactly one.
        fs::remove_all(folders[0]);

        // One progress message per chunk; total is the announced length, or done without one.
        ASSERT_FALSE(done.progress.empty());
        std::uint64_t last = 0;
        for (const auto& p : done.progress) {
            // A strict rise rules out repeated messages and messages for empty chunks; the check
            // after the loop makes the last one cover the whole file.
            EXPECT_GT(p.done, last);
            EXPECT_EQ(p.total, c.send_length ? installer.size() : p.done);
            last = p.done;
        }
        EXPECT_EQ(last, installer.size());
    }
    // Looks at the requests of both rows at once, since the server keeps them for the whole test.
    // The manifest requests are passed over.
    for (const auto& seen : server.requests()) {
        if (seen.target == "/releases/setup.exe") {
            EXPECT_EQ(seen.header("Accept"), "application/octet-stream");
        }
    }
}

TEST_F(Updater, BadUpdateStartsNothing) {
    std::string record = out / "record";
    std::string installer = testing::fake_installer(record);
    // The added line leaves a working script that would still write its record, so a start despite
    // the failed signature would be noticed at the end.
    std::string tampered = installer + "rm -rf /tmp/nothing\n";
    std::string good_sig = signer->sign(installer, release_key);
    struct Case {
        const char* name;
        std::string served;
        std::string signature;
        test::Reply reply;
        std::string error;
    };
    // In the first four rows the download succeeds and the signature is what fails; in the last
    // two the signature is good and the download fails. The reason in the error is the server's
    // own text when it sends one.
    const std::vector<Case> cases = {
        {"other key", installer, signer->sign(installer, signer->other_key()), test::Reply::ok(""),
         "The signature was created with a different key than the one provided"},
        {"tampered file", tampered, good_sig, test::Reply::ok(""), "The signature verification failed"},
        {"malformed signature", installer, testing::base64("untrusted comment: x\nAAAA\n"), test::Reply::ok(""),
         "Invalid encoding in minisign data"},
        {"signature not Base64", installer, "%%%", test::Reply::ok(""),
         "The signature `%%%` could not be decoded as Base64; it must be the contents of the signature file, as a string"},
        {"file not found", installer, good_sig, test::Reply::status_only(404), "Download request failed with status: 404 Not Found"},
        {"file with the server's own reason", installer, good_sig, test::Reply::status_only(500, "Disk On Fire"),
         "Download request failed with status: 500 Disk On Fire"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Reply reply = c.reply;
        publish(c.served, c.signature, reply);
        // publish() has put the installer into the reply as its body, so a failing status is
        // routed again with the row's own reply, which replaces the first.
        if (reply.status != 200) server.route("/releases/setup.exe", reply);
        Installed done = install();
        ASSERT_FALSE(done.answer.ok());
        EXPECT_EQ(done.answer.error(), c.error);
        EXPECT_TRUE(done.exit_codes.empty());
        // The installer's folder is made under this root, so an empty root means that the update
        // ended without leaving one.
        EXPECT_TRUE(fs::is_empty(temp_root.path())) << "something was saved";
    }
    // An installer started by mistake would run on its own after install() returned, so it gets a
    // moment to write its record before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(record)) << "an installer was started";
}

TEST_F(Updater, NothingNewerDownloadsNothing) {
    // The file is there to be fetched, so a download made by mistake would succeed and show up in
    // the count of requests below.
    server.route("/releases/setup.exe", test::Reply::ok("never"));
    server.route(kManifestPath, json_reply(manifest("0.2.28", {{"windows-x86_64-nsis", server.url("/releases/setup.exe")}})));
    Installed done = install();
    ASSERT_TRUE(done.answer.ok()) << done.answer.error();
    // The answer is a success holding null, which is how a caller tells nothing newer from a
    // failure.
    EXPECT_EQ(*done.answer, Json(nullptr));
    EXPECT_TRUE(done.progress.empty());
    EXPECT_TRUE(done.exit_codes.empty());
    EXPECT_EQ(requests_for("/releases/setup.exe"), 0u);
    // A single request shows that installing fetches the manifest itself, and does so once.
    EXPECT_EQ(requests_for(kManifestPath), 1u);
}

// Through the command table: a progress argument that is not a channel refuses the call before
// anything else happens.
TEST(UpdateCommands, InstallRefusesAProgressThatIsNoChannel) {
    Runtime runtime(1, 1);
    // Atomic because the callback may be called from a thread other than the test's.
    std::atomic<int> exits{0};
    AppHandle app{kCurrent, [&](int) { ++exits; }, {}};
    Context ctx{runtime, app};
    CommandList table = command_table();
    // A text that names no channel, a number and a null: having the right JSON type is not enough
    // either.
    for (Json progress : {Json("5"), Json(5), Json(nullptr)}) {
        // The answer may come from another thread, so the test blocks on the future until the
        // callback has delivered it.
        std::promise<Answer> promise;
        dispatch(table, ctx, Call{"install_update", Json{{"progress", progress}}, {}, [&](Answer a) { promise.set_value(std::move(a)); }});
        Answer answer = promise.get_future().get();
        ASSERT_TRUE(std::holds_alternative<Error>(answer));
        const std::string& text = std::get<Error>(answer).text;
        // The wording is left open, but the message must name both the argument and the command,
        // so that a caller can find the mistake.
        EXPECT_NE(text.find("progress"), std::string::npos) << text;
        EXPECT_NE(text.find("install_update"), std::string::npos) << text;
    }
    // Checked after all three calls, so it holds for each of them: a refused call must not end the
    // program.
    EXPECT_EQ(exits.load(), 0);
}

}  // namespace
}  // namespace turnpost
