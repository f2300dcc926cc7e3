// Starting the game on Windows: the raw argument text must reach the game exactly, in its own
// folder; the shell's "runas" start answers the shell's result.
#include <gtest/gtest.h>

#include "game/raw_lines.hpp"
#include "platform/game_start.hpp"
#include "platform/win32.hpp"
#include "windows/support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using platform::win32::narrow;

class WindowsGameStart : public ::testing::Test {
protected:
    // A game folder with a space and a letter outside ASCII in its name whose NR2003.exe records
    // its command line and folder in cmdline.txt.
    void SetUp() override {
        game_ = root_ / L"NR 2003 Saison \u00e9t\u00e9";
        fs::create_directories(game_);
        fs::copy_file(testing::helper(L"cmdline_echo.exe"), game_ / L"NR2003.exe");
    }
    platform::RawStart start(const std::string& arguments) const { return {game_ / L"NR2003.exe", game_, arguments}; }

    testing::TempDir root_;
    fs::path game_;
};

TEST_F(WindowsGameStart, TheRawCommandLineReachesTheGameByteForByte) {
    platform::GameStarter starter = platform::system_game_starter();
    for (const std::string& arguments : testing::raw_argument_texts()) {
        fs::path record = game_ / L"cmdline.txt";
        fs::remove(record);
        platform::StartOutcome outcome = starter.create(start(arguments));
        ASSERT_EQ(outcome.kind, platform::StartOutcome::Kind::started) << outcome.error;
        std::string expected = "\"" + narrow((game_ / L"NR2003.exe").wstring()) + "\" " + arguments + "\n" +
                               narrow(game_.wstring()) + "\n";
        EXPECT_EQ(testing::wait_for_lines(record, 2), expected);
    }
}

TEST_F(WindowsGameStart, AProgramThatIsNotThereFailsWithTheSystemText) {
    platform::RawStart missing = start("-ko\"10:player:x\"");
    missing.program = game_ / L"missing.exe";
    platform::StartOutcome outcome = platform::system_game_starter().create(missing);
    EXPECT_EQ(outcome.kind, platform::StartOutcome::Kind::failed);
    EXPECT_NE(outcome.error.find("(os error 2)"), std::string::npos) << outcome.error;
}

TEST_F(WindowsGameStart, RunasStartsTheGameOrAnswersTheShellsError) {
    platform::GameStarter starter = platform::system_game_starter();
    const std::string arguments = "-ko\"0:CLIENT:via_ip:10.0.0.5\" -ko\"10:player:J\xc3\xb6rg Smith\"";
    EXPECT_GT(starter.runas(start(arguments)), 32);
    std::string recorded = testing::wait_for_lines(game_ / L"cmdline.txt", 2);
    EXPECT_NE(recorded.find(arguments), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\n" + narrow(game_.wstring()) + "\n"), std::string::npos) << recorded;

    platform::RawStart missing = start(arguments);
    missing.program = game_ / L"missing.exe";
    long long result = starter.runas(missing);
    EXPECT_GE(result, 0);
    EXPECT_LE(result, 32);
}

}  // namespace
}  // namespace turnpost
