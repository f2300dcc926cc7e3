// The real launcher under a real Wine, in a throw-away prefix: the game (a small Windows program
// that records how it was started) must receive exactly the raw command line, in its own folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "game/launch.hpp"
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

TEST(WineLauncher, GivesTheGameExactlyTheRawCommandLine) {
    if (!platform::run_and_wait({"wine", "--version"}, quiet())) GTEST_SKIP() << "wine is not installed";
    TempDir prefix;
    ScopedEnv wine_prefix("WINEPREFIX", (prefix / "wine").string());
    ScopedEnv wine_debug("WINEDEBUG", "-all");
    ASSERT_TRUE(platform::run_and_wait({"wineserver", "-p"}, quiet()).ok());
    struct StopServer {
        ~StopServer() {
            (void)platform::run_and_wait({"wineserver", "-k"}, quiet());
            (void)platform::run_and_wait({"wineserver", "-w"}, quiet());
        }
    } stop;
    ASSERT_TRUE(platform::run_and_wait({"wine", "wineboot", "-i"}, quiet()).ok());

    fs::path game = prefix / "games" / "NR 2003 Season";
    fs::create_directories(game);
    fs::copy_file(fs::path(TURNPOST_BINARY_DIR) / "wine" / "cmdline-echo.exe", game / "NR2003.exe");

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
    std::string text = testing::read_file(record);
    std::string expected = "\"" + windows_form(game / "NR2003.exe") + "\" " + launch_arguments(request) + "\n" +
                           windows_form(game) + "\n";
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace turnpost
