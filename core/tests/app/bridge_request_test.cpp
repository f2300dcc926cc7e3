/*
 * Checks the steps between a request and a command: the path is sorted into a call, the version
 * query or an asset, the body becomes JSON or raw bytes, and the command's answer becomes a reply
 * with status, media type and body. It also covers which call ids and page addresses are accepted,
 * and the file dialog's pattern for an extension in either case. The tests call these functions
 * directly, with no window or server.
 */
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <string>
#include <vector>

#include "app/bridge_request.hpp"
#include "app/file_dialog_pattern.hpp"

namespace turnpost::app {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

// Only the prefix with its last slash makes a call: /__turnpost__/call is an asset,
// /__turnpost__/call/ a call with an empty name. A name with a broken escape, bad%zz, is kept as
// it came.
TEST(Route, SeparatesCallsTheVersionQueryAndAssets) {
    struct Case {
        const char* path;
        Route::Kind kind;
        const char* command;
    } cases[] = {
        {"/__turnpost__/call/test_echo", Route::call, "test_echo"},
        {"/__turnpost__/call/list%20series", Route::call, "list series"},  // declined later by name
        {"/__turnpost__/call/", Route::call, ""},
        {"/__turnpost__/call/bad%zz", Route::call, "bad%zz"},
        {"/__turnpost__/version", Route::version, ""},
        {"/__turnpost__/versions", Route::asset, ""},
        {"/index.html", Route::asset, ""},
        {"/", Route::asset, ""},
        {"/__turnpost__/call", Route::asset, ""},
    };
    for (const auto& c : cases) {
        Route r = route(c.path);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.command, c.command) << c.path;
    }
}

TEST(CallPayload, ReadsJsonOrRawBytes) {
    auto object = call_payload("application/json", bytes(R"({"gameDir":"C:\\NR2003","port":27015})"));
    ASSERT_TRUE(object.ok());
    const Json& args = std::get<Json>(object.value());
    EXPECT_EQ(args["gameDir"], "C:\\NR2003");
    EXPECT_TRUE(args["port"].is_number_unsigned());

    // A body with no bytes counts as a call without arguments, so it gives an empty object and not
    // a parse error.
    auto empty = call_payload("application/json", {});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(std::get<Json>(empty.value()), Json::object());

    // A JSON value that is not an object is passed on; the argument reader refuses it by key.
    auto number = call_payload("application/json; charset=utf-8", bytes("5"));
    ASSERT_TRUE(number.ok());
    EXPECT_EQ(std::get<Json>(number.value()), Json(5));

    auto raw = call_payload("application/octet-stream", {0, 1, 2});
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(std::get<Bytes>(raw.value()).data, (std::vector<std::uint8_t>{0, 1, 2}));

    for (const char* bad : {"{", "{\"a\":}", "undefined", "\xff"}) {
        auto refused = call_payload("application/json", bytes(bad));
        ASSERT_FALSE(refused.ok()) << bad;
        EXPECT_EQ(refused.error(), "The call's arguments are not valid JSON");
    }
}

TEST(CallId, OnlyUuidLikeIdsAreAccepted) {
    EXPECT_TRUE(valid_call_id("3b241101-e2bb-4255-8caf-4136c566a962"));
    EXPECT_TRUE(valid_call_id("00ff00ff00ff00ff00ff00ff00ff00ff"));
    for (const char* bad : {"", "abc'); alert(1); ('", "3b241101 e2bb", "<script>", "g"}) {
        EXPECT_FALSE(valid_call_id(bad)) << bad;
    }
    // Each character is a hex digit, so it is the length alone, 65, that refuses this id.
    EXPECT_FALSE(valid_call_id(std::string(65, 'a')));
}

TEST(HttpReply, JsonBytesAndErrorTexts) {
    Json record = Json::object();
    record["file"] = "a.car";
    record["size"] = 12;
    record["sha256"] = "ab";
    HttpReply json = http_reply(Answer(record));
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.content_type, "application/json");
    // The keys come out in the order they were added; sorted by name, sha256 would stand before
    // size.
    EXPECT_EQ(text(json.body), R"({"file":"a.car","size":12,"sha256":"ab"})");

    EXPECT_EQ(text(http_reply(Answer(Json(nullptr))).body), "null");

    // No bytes is still a success of the raw kind, unlike a null answer, whose JSON body is the
    // four letters null.
    HttpReply empty = http_reply(Answer(Bytes{}));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.content_type, "application/octet-stream");
    EXPECT_TRUE(empty.body.empty());

    HttpReply raw = http_reply(Answer(Bytes{{0, 255, 10}}));
    EXPECT_EQ(raw.body, (std::vector<std::uint8_t>{0, 255, 10}));

    HttpReply error = http_reply(Answer(Error{"Set your NR2003 folder in Settings first."}));
    EXPECT_EQ(error.status, kErrorStatus);
    EXPECT_EQ(error.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(text(error.body), "Set your NR2003 folder in Settings first.");
}

TEST(HttpReply, TextThatIsNotUtf8StillAnswersJson) {
    // A strict JSON dump throws on a byte that is not UTF-8. Here 0xFF becomes U+FFFD, the bytes
    // EF BF BD, and the reply stays a 200.
    HttpReply reply = http_reply(Answer(Json(std::string("bad \xff name"))));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(text(reply.body), "\"bad \xEF\xBF\xBD name\"");
}

TEST(Navigation, OnlyTheAppsOwnPagesAreNavigated) {
    for (const char* own : {"turnpost://localhost", "turnpost://localhost/", "turnpost://localhost/index.html",
                            "turnpost://localhost/index.html#garage"}) {
        EXPECT_TRUE(is_app_uri(own)) << own;
    }
    for (const char* other : {"https://vetrix.gg/", "http://localhost/", "turnpost://localhost.evil.test/",
                              "turnpost://localhost:8080/", "turnpost://localhost@evil.test/", "about:blank",
                              "file:///etc/passwd", "turnpost://other/", "TURNPOST://localhost/"}) {
        EXPECT_FALSE(is_app_uri(other)) << other;
    }
}

TEST(FileDialogPattern, MatchesTheExtensionInAnyCase) {
    std::string pattern = any_case_extension_pattern("car");
    EXPECT_EQ(pattern, "*.[cC][aA][rR]");
    for (const char* name : {"a.car", "B.CAR", "Dale Jr.Car", "x.cAr"}) {
        EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << name;
    }
    // The pattern must cover the whole name, so a.cars and a.car.bak do not match; fnmatch answers
    // 0 only for a match.
    for (const char* name : {"a.cars", "a.ca", "car", "a.car.bak", "a_car"}) {
        EXPECT_NE(fnmatch(pattern.c_str(), name, 0), 0) << name;
    }
    // A digit has no case and stands without brackets.
    EXPECT_EQ(any_case_extension_pattern("3do"), "*.3[dD][oO]");
}

}  // namespace
}  // namespace turnpost::app
