// The Wine layers against a real Wine in one throw-away prefix: the launcher must give the game
// (a small Windows program that records how it was started) exactly the raw command line in its
// own folder, and the administrator check must read a marking that `wine reg add` wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "game/admin_check.hpp"
#include "game/launch.hpp"
#include "game/raw_lines.hpp"
#include "game_test_support.hpp"
#include "platform/process.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

std::string windows_form(const fs::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

platform::RunOptions quiet() {
    platform::RunOptions options;
    options.capture = true;  // Wine's background processes must not hold the test's output open
    return options;
}

class RealWine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!platform::run_and_wait({"wine", "--version"}, quiet())) return;
        prefix_ = new TempDir;
        prefix_env_ = new ScopedEnv("WINEPREFIX", (*prefix_ / "wine").string());
        debug_env_ = new ScopedEnv("WINEDEBUG", "-all");
        ready_ = platform::run_and_wait({"wineserver", "-p"}, quiet()).ok() &&
                 platform::run_and_wait({"wine", "wineboot", "-i"}, quiet()).ok();
    }
    static void TearDownTestSuite() {
        if (prefix_) {
            (void)platform::run_and_wait({"wineserver", "-k"}, quiet());
            (void)platform::run_and_wait({"wineserver", "-w"}, quiet());
        }
        delete debug_env_;
        delete prefix_env_;
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override {
        if (!prefix_) GTEST_SKIP() << "wine is not installed";
        ASSERT_TRUE(ready_) << "the Wine prefix could not be made";
    }
    // A game folder with a space in its name whose NR2003.exe records its command line.
    fs::path make_game(const std::string& name) {
        fs::path game = *prefix_ / "games" / name;
        fs::create_directories(game);
        fs::copy_file(fs::path(TURNPOST_BINARY_DIR) / "wine" / "cmdline-echo.exe", game / "NR2003.exe");
        return game;
    }

    static inline TempDir* prefix_ = nullptr;
    static inline ScopedEnv* prefix_env_ = nullptr;
    static inline ScopedEnv* debug_env_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(RealWine, LauncherGivesTheGameExactlyTheRawCommandLine) {
    fs::path game = make_game("NR 2003 Season");
    LaunchRequest request;
    request.game_dir = game.string();
    request.ip = "10.0.0.5";
    request.port = 32767;
    request.mod_name = "Cup Series (2003)";
    request.sierra = 123456;
    request.player = "J\xc3\xb6rg Smith";
    request.password = "back\\slash \\";
    request.hbr = true;
    Status status = launch_nr2003(request);
    ASSERT_TRUE(status.ok()) << status.error();

    fs::path record = game / "cmdline.txt";
    for (int i = 0; i < 300 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string expected = "\"" + windows_form(game / "NR2003.exe") + "\" " + launch_arguments(request) + "\n" +
                           windows_form(game) + "\n";
    EXPECT_EQ(testing::read_file(record), expected);
}

// The same argument texts as the Windows layer's test: each reaches the game exactly.
TEST_F(RealWine, EveryRawArgumentTextReachesTheGame) {
    fs::path game = make_game("Raw Lines");
    platform::GameStarter starter = platform::system_game_starter();
    for (const std::string& arguments : testing::raw_argument_texts()) {
        fs::path record = game / "cmdline.txt";
        fs::remove(record);
        platform::StartOutcome outcome = starter.create({game / "NR2003.exe", game, arguments});
        ASSERT_EQ(outcome.kind, platform::StartOutcome::Kind::started) << outcome.error;
        // The stand-in writes its two lines at once; wait until both are there.
        std::string recorded;
        for (int i = 0; i < 300 && std::count(recorded.begin(), recorded.end(), '\n') < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            recorded = testing::read_file(record);
        }
        EXPECT_EQ(recorded, "\"" + windows_form(game / "NR2003.exe") + "\" " + arguments + "\n" + windows_form(game) + "\n");
    }
}

TEST_F(RealWine, AdminCheckReadsTheCompatibilityLayers) {
    fs::path game = make_game("Marked Game");
    fs::path other = make_game("Other Game");
    const std::string key = std::string("HKCU") + kLayersKey;
    auto added = platform::run_and_wait(
        {"wine", "reg", "add", key, "/v", windows_form(game / "NR2003.exe"), "/t", "REG_SZ", "/d", "~ RUNASADMIN", "/f"},
        quiet());
    ASSERT_TRUE(added.ok() && added->exit_code == 0) << (added ? added->out + added->err : added.error());

    AdminProbe probe = system_admin_probe();
    probe.is_user_an_admin = [] { return false; };
    EXPECT_TRUE(nr2003_needs_admin(game.string(), probe));
    EXPECT_TRUE(nr2003_needs_admin(game.string() + "/", probe));
    EXPECT_FALSE(nr2003_needs_admin(other.string(), probe));
}

}  // namespace
}  // namespace turnpost
