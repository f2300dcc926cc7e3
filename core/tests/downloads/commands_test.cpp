// The download commands as the page calls them through the command table.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "commands/table.hpp"
#include "config/build_config.hpp"

namespace turnpost {
namespace {

class DownloadCommands : public ::testing::Test {
protected:
    // Turns the callback answer of dispatch into a return value. Notifying under the lock keeps
    // this function from leaving, and destroying the condition variable, while notify_all is still
    // using it. If nothing comes within 10 seconds, the expectation fails and the caller gets an
    // error with the text "no answer".
    Answer call(const std::string& name, const std::string& args) {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Answer> answer;
        dispatch(table_, ctx_,
                 Call{name, Json::parse(args), [](std::uint64_t, const Json&) {},
                      [&](Answer a) {
                          std::lock_guard lock(mutex);
                          answer = std::move(a);
                          done.notify_all();
                      }});
        std::unique_lock lock(mutex);
        EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return answer.has_value(); }));
        return answer ? std::move(*answer) : Answer(Error{"no answer"});
    }
    // A success gives a text that no check here expects, so the failed comparison shows what
    // happened.
    static std::string error_of(const Answer& a) {
        return std::holds_alternative<Error>(a) ? std::get<Error>(a).text : "(not an error)";
    }

    CommandList table_ = command_table();
    AppHandle app_{"0.2.28", {}, {}};
    Runtime runtime_{2, 2};
    // Built from the two members above it, so it has to be declared after them.
    Context ctx_{runtime_, app_};
};

TEST_F(DownloadCommands, ReadTheirArgumentsInTheTablesOrder) {
    const std::string host(build::kApiHost);
    const std::string channel = R"("progress":"__turnpost_channel__:3")";
    // A missing or null token is no token; the URL check then answers.
    for (const std::string token : {"", R"("token":null,)", R"("token":"t",)"}) {
        // Reaching the url check proves that the arguments were read: the host elsewhere is
        // refused with each of the three forms of token.
        Answer a = call("download_car", R"({"gameDir":"/nowhere","modName":"cup","url":"https://elsewhere/x.car",)"
                                        R"("file":"x.car","sha256":"00",)" + token + channel + "}");
        EXPECT_EQ(error_of(a), "Downloads only come from " + host) << token;
    }
    // The url u is no good either, so an answer about the token shows that reading the arguments
    // comes first.
    Answer bad_token = call("download_car", R"({"gameDir":"/g","modName":"cup","url":"u","file":"x.car",)"
                                            R"("sha256":"00","token":5,)" + channel + "}");
    EXPECT_NE(error_of(bad_token).find("token"), std::string::npos) << error_of(bad_token);
    Answer no_progress = call("download_car", R"({"gameDir":"/g","modName":"cup","url":"u","file":"x.car","sha256":"0"})");
    EXPECT_NE(error_of(no_progress).find("progress"), std::string::npos) << error_of(no_progress);

    // Here the token is required, so a missing one and null are both errors, unlike in
    // download_car.
    Answer no_token = call("install_content", R"({"gameDir":"/g","kind":"mod","name":"Cup","sha256":"00",)" + channel + "}");
    EXPECT_NE(error_of(no_token).find("token"), std::string::npos) << error_of(no_token);
    Answer null_token = call("install_content",
                             R"({"gameDir":"/g","kind":"mod","name":"Cup","sha256":"00","token":null,)" + channel + "}");
    EXPECT_NE(error_of(null_token).find("token"), std::string::npos) << error_of(null_token);
    // An empty string is accepted as a token, and the kind is compared with its case, so Mod is
    // unknown.
    Answer kind = call("install_content",
                       R"({"gameDir":"/g","kind":"Mod","name":"Cup","sha256":"00","token":"",)" + channel + "}");
    EXPECT_EQ(error_of(kind), "Unknown kind");

    EXPECT_EQ(error_of(call("fetch_logo", R"({"url":"https://example.com/a.png"})")), "Not a league logo");
    EXPECT_NE(error_of(call("fetch_logo", R"({"url":null})")).find("url"), std::string::npos);
}

}  // namespace
}  // namespace turnpost
