// The token commands against a real Secret Service. ctest runs this program through
// with-keyring.sh, which gives it a private session bus and a throw-away unlocked keyring; the
// keyring tests refuse to run anywhere else, so they never touch a user's own keyring. The tests
// every platform shares are in token_store_shared.hpp; these are the Secret Service's own.
//
// Tokens are compared with EXPECT_TRUE, never printed: a failing test must not show a token.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "account/token_store.hpp"
#include "account/token_store_shared.hpp"
#include "account/utf16.hpp"
#include "bridge/runtime.hpp"
#include "commands/table.hpp"

namespace turnpost {
namespace {

struct Ran {
    int status = -1;
    std::string out;
};

// Runs a program (argument vector, no shell) with `input` on its standard input.
Ran run(const std::vector<std::string>& argv, const std::string& input) {
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(args.data(),
                                             GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                                             &error);
    Ran ran;
    if (!process) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
        g_error_free(error);
        return ran;
    }
    GBytes* in = g_bytes_new(input.data(), input.size());
    GBytes* out = nullptr;
    if (g_subprocess_communicate(process, in, nullptr, &out, nullptr, &error)) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(out, &size));
        ran.out.assign(data ? data : "", size);
        ran.status = g_subprocess_get_exit_status(process);
    } else {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    if (out) g_bytes_unref(out);
    g_bytes_unref(in);
    g_object_unref(process);
    return ran;
}

std::string bytes_text(const SecretBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

namespace token_tests {

void prepare_token_store_test() {
    const char* marker = std::getenv("TURNPOST_TEST_KEYRING");
    ASSERT_TRUE(marker && std::string(marker) == "1")
        << "run this program through core/tests/account/with-keyring.sh (ctest does)";
}

}  // namespace token_tests

namespace {

using token_tests::ascii_token;
using token_tests::holds;
using token_tests::TokenStore;

TEST_F(TokenStore, FindsACredentialWrittenByAnotherProgram) {
    // An entry written outside this program in the stored format: a generic-schema item with the
    // target name "token.Turnpost", service "Turnpost", user "token", and a UTF-16LE secret, as an
    // earlier build left it.
    const std::string token = "earlier-build-token-\xC3\xA9";
    Ran stored = run({"secret-tool", "store", "--label=Turnpost", "xdg:schema", "org.freedesktop.Secret.Generic",
                      "target", "token.Turnpost", "service", "Turnpost", "user", "token"},
                     bytes_text(*utf8_to_utf16le(token)));
    ASSERT_EQ(stored.status, 0);
    expect_loaded(token);
    // And what this program writes is found by the same attributes.
    expect_saved("written-here");
    Ran looked = run({"secret-tool", "lookup", "target", "token.Turnpost"}, "");
    ASSERT_EQ(looked.status, 0);
    bool same = looked.out == bytes_text(*utf8_to_utf16le("written-here"));
    EXPECT_TRUE(same) << "secret-tool found another secret";
}

// The three commands through the command table.
TEST_F(TokenStore, Commands) {
    Runtime runtime(1, 1);
    AppHandle app;
    Context ctx{runtime, app};
    CommandList table = command_table();
    auto call = [&](const std::string& name, Json args) {
        Answer answer = Error{"no answer"};
        dispatch(table, ctx, Call{name, std::move(args), {}, [&](Answer a) { answer = std::move(a); }});
        return answer;
    };
    auto null = [](const Answer& a) { return std::holds_alternative<Json>(a) && std::get<Json>(a).is_null(); };
    const std::string kCommandToken = "command-token";
    const Json none = Json::object();
    EXPECT_TRUE(null(call("load_token", none)));
    EXPECT_TRUE(null(call("save_token", {{"token", kCommandToken}})));
    Answer loaded = call("load_token", none);
    bool same = std::holds_alternative<Json>(loaded) && std::get<Json>(loaded) == Json(kCommandToken);
    EXPECT_TRUE(same) << "load_token did not answer the saved token";
    EXPECT_TRUE(null(call("clear_token", none)));
    EXPECT_TRUE(null(call("load_token", none)));
    EXPECT_TRUE(null(call("clear_token", none)));
    // A refused argument stores nothing.
    for (Json args : {Json::object(), Json{{"token", nullptr}}, Json{{"token", 5}}}) {
        Answer refusal = call("save_token", args);
        ASSERT_TRUE(std::holds_alternative<Error>(refusal));
        EXPECT_NE(std::get<Error>(refusal).text.find("token"), std::string::npos);
    }
    EXPECT_TRUE(null(call("load_token", none)));
    Answer too_long = call("save_token", {{"token", ascii_token(1281)}});
    ASSERT_TRUE(std::holds_alternative<Error>(too_long));
    bool leaked = holds(std::get<Error>(too_long).text, ascii_token(1281));
    EXPECT_FALSE(leaked) << "the error text holds the token";
    EXPECT_TRUE(null(call("load_token", none)));
}

// With no credential store to reach, save_token answers the store's text (without the token),
// load_token answers null and clear_token does nothing. Runs in a fresh child process whose
// session bus address leads nowhere.
TEST(TokenStoreUnreachable, SaveFailsLoadIsNullClearIsQuiet) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test from its start again: it takes the report's name from
    // the environment that the parent set up.
    std::string dir = ::testing::TempDir();
    if (!std::getenv("TURNPOST_NO_STORE_REPORT")) {
        std::string name = dir + "/turnpost-no-store-" + std::to_string(::getpid()) + ".txt";
        ::setenv("TURNPOST_NO_STORE_REPORT", name.c_str(), 1);
    }
    std::string report = std::getenv("TURNPOST_NO_STORE_REPORT");
    const std::string kToken = "unreachable-secret-token";
    EXPECT_EXIT(
        {
            std::string bus = "unix:path=" + dir + "/no-such-bus-here";
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
            CredentialStore store = system_credential_store();
            Status saved = save_token(store, kToken);
            bool loaded = load_token(store).has_value();
            clear_token(store);
            std::ofstream(report) << (saved.ok() ? "saved" : saved.error()) << "\n" << (loaded ? "loaded" : "null");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(report.c_str());
    bool leaked = holds(text, kToken);
    ASSERT_FALSE(leaked) << "the error text holds the token";
    EXPECT_NE(text.find("credential store"), std::string::npos) << text;
    EXPECT_NE(text.find("\nnull"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("saved", 0), std::string::npos) << text;
}

}  // namespace
}  // namespace turnpost
