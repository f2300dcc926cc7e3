/*
 * Runs commands through invoke_handler and dispatch and checks when and in what order their
 * answers come. A call carries a sink for channel messages and a responder for the answer; both
 * write into a Recorder under one lock, since asynchronous commands answer from a worker thread.
 * Tests of such commands wait for the number of answers they expect before they look at what an
 * answer holds. The rest checks the product's command table and the Runtime itself: its error
 * texts and when its threads start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bridge/records.hpp"
#include "commands/table.hpp"

namespace turnpost {
namespace {

// Collects answers and channel messages from any thread.
struct Recorder {
    // Guards answers and events. Synchronous commands answer on the test's own thread before the
    // call returns, so their tests read without it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> answers;
    std::vector<std::string> events;  // channel messages and answers, in arrival order

    std::function<void(Answer)> responder() {
        return [this](Answer a) {
            std::lock_guard lock(mutex);
            events.push_back("answer");
            answers.push_back(std::move(a));
            changed.notify_all();
        };
    }
    // Messages do not wake the waiter, because wait_for counts only answers.
    ChannelSink sink() {
        return [this](std::uint64_t id, const Json& message) {
            std::lock_guard lock(mutex);
            events.push_back(std::to_string(id) + ":" + message.dump());
        };
    }
    // Returns once n answers have arrived since the Recorder was made, or fails after ten seconds.
    // n is a running total, not a number of new answers.
    void wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() >= n; }));
    }
};

// Each entry shows one way a command can end: JSON, bytes, a refusal, a bad argument, progress and
// then an answer, an exception in the task, or one in a blocking job. The braces in "Nope: {x}"
// must come through unchanged, and n may be 0 for an empty bytes answer.
CommandList table() {
    return {
        {"echo", Kind::sync, [](const ArgReader& a, const Context&) -> Answer { return Json(a.string("text")); }},
        {"bytes", Kind::sync, [](const ArgReader& a, const Context&) -> Answer { return Bytes{std::vector<std::uint8_t>(a.u32("n"), 7)}; }},
        {"refuse", Kind::sync, [](const ArgReader&, const Context&) -> Answer { return fail("Nope: {x}"); }},
        {"two", Kind::sync,
         [](const ArgReader& a, const Context&) -> Answer {
             a.string("first");
             a.u16("second");
             return Json(nullptr);
         }},
        {"slow", Kind::async,
         [](const ArgReader& a, const Context&) -> Answer {
             // The channel is read before any work, so a bad progress argument ends the command
             // with no message sent.
             Channel ch = a.channel("progress");
             for (std::uint64_t i = 1; i <= 3; ++i) ch.send(to_json(Progress{i, 3}));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             return Json(true);
         }},
        {"boom", Kind::async, [](const ArgReader&, const Context&) -> Answer { throw std::runtime_error("kaput"); }},
        {"blocking", Kind::async,
         [](const ArgReader&, const Context& ctx) -> Answer {
             // The exception does not cross into this command; blocking hands it back as a failed
             // result, whose text becomes the refusal.
             auto r = ctx.runtime.blocking("scan", []() -> int { throw std::runtime_error("disk gone"); });
             if (!r) return fail(r.error());
             return Json(r.value());
         }},
    };
}

class Dispatch : public ::testing::Test {
protected:
    // ctx is made from runtime and app and so comes after them. Members are destroyed in reverse
    // order, so runtime goes before rec, where its tasks' answers are written.
    CommandList commands = table();
    AppHandle app{"0.2.28", {}, {}};
    Recorder rec;
    Runtime runtime{2, 2};
    Context ctx{runtime, app};

    Call call(std::string name, const std::string& args) {
        return Call{std::move(name), Json::parse(args), rec.sink(), rec.responder()};
    }
};

TEST_F(Dispatch, SynchronousCommandsAnswerBeforeDispatchReturns) {
    EXPECT_TRUE(invoke_handler(commands, ctx, call("echo", R"({"text":"hi"})")));
    ASSERT_EQ(rec.answers.size(), 1u);
    EXPECT_EQ(std::get<Json>(rec.answers[0]), Json("hi"));

    EXPECT_TRUE(invoke_handler(commands, ctx, call("bytes", R"({"n":0})")));
    EXPECT_TRUE(std::get<Bytes>(rec.answers[1]).data.empty());
    EXPECT_TRUE(invoke_handler(commands, ctx, call("refuse", R"({})")));
    EXPECT_EQ(std::get<Error>(rec.answers[2]).text, "Nope: {x}");
}

TEST_F(Dispatch, UnknownNamesAreDeclinedExactly) {
    for (const char* name : {"Echo", "echo ", "", "nope"}) {
        EXPECT_FALSE(invoke_handler(commands, ctx, call(name, "{}"))) << name;
    }
    // A declined call is left unanswered by invoke_handler; dispatch gives it the not-found error.
    EXPECT_TRUE(rec.answers.empty());
    dispatch(commands, ctx, call("Echo", "{}"));
    ASSERT_EQ(rec.answers.size(), 1u);
    EXPECT_EQ(std::get<Error>(rec.answers[0]).text, "Command Echo not found");
}

TEST_F(Dispatch, TheFirstBadArgumentRefusesAndLaterOnesAreNotRead) {
    // Both arguments are wrong here, and the text names the one that the command reads first.
    invoke_handler(commands, ctx, call("two", R"({"second":"x"})"));
    EXPECT_EQ(std::get<Error>(rec.answers[0]).text, "Command two: argument first is missing");
    invoke_handler(commands, ctx, call("two", R"({"first":"a","second":-1})"));
    EXPECT_NE(std::get<Error>(rec.answers[1]).text.find("argument second"), std::string::npos);
}

TEST_F(Dispatch, AsynchronousCommandsAnswerFromTheirTaskAfterTheirProgress) {
    EXPECT_TRUE(invoke_handler(commands, ctx, call("slow", R"({"progress":"__turnpost_channel__:9"})")));
    rec.wait_for(1);
    std::lock_guard lock(rec.mutex);
    EXPECT_EQ(rec.events, (std::vector<std::string>{R"(9:{"done":1,"total":3})", R"(9:{"done":2,"total":3})",
                                                    R"(9:{"done":3,"total":3})", "answer"}));
    EXPECT_EQ(std::get<Json>(rec.answers[0]), Json(true));
}

TEST_F(Dispatch, AsynchronousRefusalsArriveFromTheTask) {
    // Both workers are held, so an answer given inside the dispatch would show before release.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The fixture's Runtime has two workers, so two waiting jobs fill it and the command's task
    // has to queue.
    for (int i = 0; i < 2; ++i) runtime.spawn([released] { released.wait(); });
    EXPECT_TRUE(invoke_handler(commands, ctx, call("slow", R"({"progress":5})")));
    {
        // The lock must end with this block: the responder and wait_for take the same mutex.
        std::lock_guard lock(rec.mutex);
        EXPECT_TRUE(rec.answers.empty()) << "the refusal was answered inside the dispatch";
    }
    release.set_value();
    rec.wait_for(1);
    EXPECT_EQ(std::get<Error>(rec.answers[0]).text,
              "Command slow: argument progress must be a progress channel, but got the number 5");
}

TEST(CommandTable, HoldsTheNineteenCommandsWithTheirKinds) {
    const std::map<std::string, Kind> expected = {
        {"open_url", Kind::sync},          {"save_token", Kind::sync},        {"load_token", Kind::sync},
        {"clear_token", Kind::sync},       {"list_series", Kind::sync},       {"list_tracks", Kind::sync},
        {"list_players", Kind::sync},      {"launch_nr2003", Kind::sync},     {"read_car_file", Kind::sync},
        {"detect_game_dir", Kind::sync},   {"read_series_entry", Kind::sync}, {"nr2003_needs_admin", Kind::sync},
        {"scan_cars", Kind::async},        {"download_car", Kind::async},     {"check_update", Kind::async},
        {"install_update", Kind::async},   {"pick_car_file", Kind::async},    {"fetch_logo", Kind::async},
        {"install_content", Kind::async},
    };
    std::map<std::string, Kind> product;
    std::size_t entries = 0;
    for (const auto& command : command_table()) {
        // The test build adds commands of its own, all named test_*.
        if (command.name.rfind("test_", 0) == 0) continue;
        // emplace keeps the first of two entries with the same name, so the map alone would hide a
        // duplicate; the separate count shows it.
        ++entries;
        product.emplace(command.name, command.kind);
        EXPECT_TRUE(command.body) << command.name;
    }
    EXPECT_EQ(entries, expected.size()) << "a name is in the table twice";
    EXPECT_EQ(product, expected);
}

TEST_F(Dispatch, AFaultInsideATaskStillAnswers) {
    invoke_handler(commands, ctx, call("boom", "{}"));
    invoke_handler(commands, ctx, call("blocking", "{}"));
    rec.wait_for(2);
    std::vector<std::string> texts;
    for (auto& a : rec.answers) texts.push_back(std::get<Error>(a).text);
    // The two tasks may answer in either order, so the texts are sorted to give each a fixed
    // place.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], "Internal error in boom: kaput");
    EXPECT_NE(texts[1].find("background job"), std::string::npos);
    EXPECT_NE(texts[1].find("disk gone"), std::string::npos);
}

TEST(Runtime, FileOperationsThatDoNotCompleteSayBackgroundTaskFailed) {
    Runtime runtime(1, 1);
    // The exception's own text, x, is replaced by a fixed one, while a failure that the job
    // returns keeps its text.
    auto failed = runtime.file_op([]() -> int { throw std::runtime_error("x"); });
    EXPECT_EQ(failed.error(), "background task failed");
    auto passed = runtime.file_op([] { return 5; });
    EXPECT_EQ(passed.value(), 5);
    Status own = runtime.file_op([]() -> Status { return fail("Own text"); });
    EXPECT_EQ(own.error(), "Own text");
}

TEST(Runtime, StartsEachPoolWhenItIsFirstNeeded) {
    // On Linux this directory has one entry per thread of the process. Later counts are compared
    // with one taken first, as the process may already have other threads.
    auto threads = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    const std::size_t before = threads();
    Runtime runtime(3, 4);
    EXPECT_EQ(threads(), before) << "no thread before a command needs one";
    std::promise<void> ran;
    runtime.spawn([&] { ran.set_value(); });
    ran.get_future().wait();
    // One job is enough to start all three workers, but the blocking pool waits until file_op
    // needs it: 3 more threads than before, then 3 + 4 = 7.
    EXPECT_EQ(threads(), before + 3) << "the workers";
    EXPECT_EQ(runtime.file_op([] { return 1; }).value(), 1);
    EXPECT_EQ(threads(), before + 3 + 4) << "and the blocking pool";
}

}  // namespace
}  // namespace turnpost
