/*
 * Checks the path from a launch request to a started game: the address check, the raw argument
 * line, the checks made before a start, and the start itself. Launch tests give launch_nr2003 a
 * FakeStarter, which records what it is asked to start and returns canned answers. WineStart tests
 * call it without a starter, so it runs `wine` from PATH, where a fake script reads the request
 * from standard input and can answer through a result file. Either way a plain start comes first,
 * and an elevated one follows when the answer says elevation is required.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/launch.hpp"
#include "game_test_support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using platform::GameStarter;
using platform::RawStart;
using platform::StartOutcome;
using testing::TempDir;
using testing::write_file;

TEST(Ipv4, AcceptsOnlyCanonicalDottedDecimal) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"10.0.0.5", true},         {"0.0.0.0", true},          {"255.255.255.255", true},
        {"192.168.000.1", false},   {"1.2.3", false},           {"1.2.3.4.5", false},
        {"256.1.1.1", false},       {"1.2.3.4:3000", false},    {" 1.2.3.4", false},
        {"1.2.3.4 ", false},        {"01.2.3.4", false},        {"1..2.3", false},
        {"1.2.3.", false},          {".1.2.3", false},          {"", false},
        {"+1.2.3.4", false},        {"1.2.3.-4", false},        {"1234.1.1.1", false},
        {"1.2.3.4a", false},        {"100.200.250.199", true},  {"1.2.3.1000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ipv4(c.text), c.ok) << c.text;
}

// A request whose address and texts pass the checks. The sierra value is the largest that fits in
// 32 unsigned bits, so printing it as signed would show. The password literal stands for five
// characters, one of them a backslash. The game folder is mere text here; the fixture below puts a
// real one in its place.
LaunchRequest sample() {
    LaunchRequest r;
    r.game_dir = "/games/NR2003";
    r.ip = "10.0.0.5";
    r.port = 32767;
    r.mod_name = "cup";
    r.sierra = 4294967295u;
    r.player = "John Smith";
    r.password = "pa\\ss";
    return r;
}

TEST(LaunchArguments, AreTheSevenOptionsAndTheFiveSendRatesWhenAsked) {
    // The quotes open after -ko and close at the end of each option, and values go in unescaped:
    // the password's single backslash comes out single.
    const std::string base =
        "-ko\"0:CLIENT:via_ip:10.0.0.5\" -ko\"10:player:John Smith\" -ko\"20:Personal Information:series:cup\" "
        "-ko\"0:CLIENT:to_ip:10.0.0.5\" -ko\"0:Communications:net_server_port:32767\" "
        "-ko\"0:CLIENT:to_sierra:4294967295\" -ko\"20:CLIENT:password:pa\\ss\"";
    const std::string rates =
        " -ko\"0:Communications:net_mdm_client_send_every:1\" -ko\"0:Communications:net_mdm_server_send_every:1\""
        " -ko\"0:Communications:net_lan_server_send_every:1\" -ko\"0:Communications:net_lan_client_send_every:1\""
        " -ko\"0:Communications:net_use_mdm_bandwidth_for_tcp_ip:0\"";
    ASSERT_EQ(rates.size(), 257u);

    LaunchRequest r = sample();
    EXPECT_EQ(launch_arguments(r), base);
    r.hbr = true;
    EXPECT_EQ(launch_arguments(r), base + rates);

    // Empty text and zero still produce their options, with nothing or 0 after the last colon; no
    // option is left out.
    LaunchRequest empty = sample();
    empty.player = "";
    empty.password = "";
    empty.port = 0;
    empty.sierra = 0;
    EXPECT_EQ(launch_arguments(empty),
              "-ko\"0:CLIENT:via_ip:10.0.0.5\" -ko\"10:player:\" -ko\"20:Personal Information:series:cup\" "
              "-ko\"0:CLIENT:to_ip:10.0.0.5\" -ko\"0:Communications:net_server_port:0\" "
              "-ko\"0:CLIENT:to_sierra:0\" -ko\"20:CLIENT:password:\"");
}

// A starter that records its calls and answers as told.
struct FakeStarter {
    StartOutcome create_answer{StartOutcome::Kind::started, {}};
    // A value above 32 counts as success, as with ShellExecute, so a test that sets nothing gets a
    // successful elevation.
    long long runas_answer = 42;
    std::vector<RawStart> created, elevated;

    // Both callables keep a pointer to this object, so it must outlive the starter and stay where
    // it is. The first takes plain starts, the second elevated ones.
    GameStarter starter() {
        return GameStarter{[this](const RawStart& s) {
                               created.push_back(s);
                               return create_answer;
                           },
                           [this](const RawStart& s) {
                               elevated.push_back(s);
                               return runas_answer;
                           }};
    }
};

class Launch : public ::testing::Test {
protected:
    // Two bytes are enough: the launch looks for a regular file of this name, and the fakes don't
    // run it.
    void SetUp() override { write_file(game_ / "NR2003.exe", "MZ"); }
    LaunchRequest request() const {
        LaunchRequest r = sample();
        r.game_dir = game_.path().string();
        return r;
    }
    TempDir game_;
};

// The first two requests hold several faults, and the one reported shows the order: the address is
// checked before the mod name, the player and the folder, and the mod name before the player.
TEST_F(Launch, ChecksRunInOrderAndNothingStartsOnAFailure) {
    struct Case {
        void (*change)(LaunchRequest&);
        std::string error;
    };
    const Case cases[] = {
        {[](LaunchRequest& r) {
             r.ip = "1.2.3";
             r.mod_name = "..";
             r.player = "\"";
             r.game_dir = "/nowhere";
         },
         "Bad server address"},
        {[](LaunchRequest& r) {
             r.mod_name = "a/b";
             r.player = "\"";
         },
         "Not allowed as a name: a/b"},
        {[](LaunchRequest& r) {
             r.player = "tab\there";
             r.password = "\"";
         },
         "Name or password has characters NR2003 can't take"},
        {[](LaunchRequest& r) { r.password = std::string(65, 'p'); }, "Name or password has characters NR2003 can't take"},
        {[](LaunchRequest& r) { r.game_dir = "/nowhere/at all"; }, "NR2003.exe not found in /nowhere/at all"},
    };
    for (const auto& c : cases) {
        FakeStarter fake;
        LaunchRequest r = request();
        c.change(r);
        Status status = launch_nr2003(r, fake.starter());
        ASSERT_FALSE(status.ok()) << c.error;
        EXPECT_EQ(status.error(), c.error);
        EXPECT_TRUE(fake.created.empty());
    }
    // A folder named NR2003.exe is not the game.
    TempDir other;
    fs::create_directories(other / "NR2003.exe");
    LaunchRequest r = request();
    r.game_dir = other.path().string();
    FakeStarter fake;
    EXPECT_EQ(launch_nr2003(r, fake.starter()).error(), "NR2003.exe not found in " + r.game_dir);
}

TEST_F(Launch, StartsTheGameInItsFolderWithTheRawLine) {
    FakeStarter fake;
    LaunchRequest r = request();
    r.hbr = true;
    ASSERT_TRUE(launch_nr2003(r, fake.starter()).ok());
    ASSERT_EQ(fake.created.size(), 1u);
    EXPECT_EQ(fake.created[0].program, game_ / "NR2003.exe");
    EXPECT_EQ(fake.created[0].folder, game_.path());
    EXPECT_EQ(fake.created[0].arguments, launch_arguments(r));
    EXPECT_TRUE(fake.elevated.empty());
}

TEST_F(Launch, ElevationRequiredRetriesOnceThroughRunas) {
    struct Case {
        StartOutcome create;
        long long runas;
        bool ok;
        std::string error;
        std::size_t elevated;
    };
    const StartOutcome need{StartOutcome::Kind::elevation_required, {}};
    // 32 and 33 mark the edge between failure and success. 5 has a message of its own, while the
    // other failing values are put into the general one. In the last row the plain start fails for
    // another reason, so no elevation is tried even though its answer, 42, would succeed.
    const Case cases[] = {
        {need, 42, true, "", 1},
        {need, 33, true, "", 1},
        {need, 5, false, "NR2003 needs administrator rights and the Windows prompt was declined.", 1},
        {need, 32, false, "Windows couldn't start NR2003 as administrator (error 32).", 1},
        {need, -1, false, "Windows couldn't start NR2003 as administrator (error -1).", 1},
        {need, 0, false, "Windows couldn't start NR2003 as administrator (error 0).", 1},
        {{StartOutcome::Kind::failed, "Access is denied. (os error 5)"}, 42, false, "Access is denied. (os error 5)", 0},
    };
    for (const auto& c : cases) {
        FakeStarter fake;
        fake.create_answer = c.create;
        fake.runas_answer = c.runas;
        Status status = launch_nr2003(request(), fake.starter());
        EXPECT_EQ(status.ok(), c.ok) << c.runas;
        if (!c.ok) {
            EXPECT_EQ(status.error(), c.error);
        }
        ASSERT_EQ(fake.elevated.size(), c.elevated);
        if (c.elevated) {
            EXPECT_EQ(fake.elevated[0].arguments, fake.created[0].arguments);
            EXPECT_EQ(fake.elevated[0].folder, game_.path());
            EXPECT_EQ(fake.elevated[0].program, game_ / "NR2003.exe");
        }
    }
}

// The Wine layer with a fake `wine` on PATH: it sees the embedded launcher and its request, and
// answers through the result file as the launcher would.
class WineStart : public Launch {
protected:
    // The script splits the NUL-separated request into f and writes the answer to the file named
    // in f[3]. It copies the launcher, $1, next to the logs because the original is gone once the
    // launch returns. The result is spliced into a single-quoted printf format, so it can't hold a
    // single quote, and a % in it would be read as a conversion.
    void fake_wine(const std::string& result) {
        programs_.add("wine",
                      "mapfile -d '' -t f < \"$log.$n.stdin\"\n"
                      "cp \"$1\" \"$log.$n.exe\"\n"
                      "printf '" + result + "' > \"${f[3]}\"\n");
    }
    testing::FakePrograms programs_;
};

TEST_F(WineStart, HandsTheRawLineToTheLauncher) {
    fake_wine("started");
    LaunchRequest r = request();
    ASSERT_TRUE(launch_nr2003(r).ok());
    ASSERT_EQ(programs_.calls("wine"), 1);
    // The launch must have waited for wine: neither a running nor an unreaped child may remain.
    EXPECT_TRUE(testing::no_children_left());
    auto argv = programs_.argv("wine");
    ASSERT_EQ(argv.size(), 1u);
    EXPECT_EQ(fs::path(argv[0]).filename(), "turnpost-launcher.exe");
    EXPECT_FALSE(fs::exists(argv[0])) << "the launcher's temporary folder is removed";
    // The launcher written out is a Windows executable.
    EXPECT_EQ(testing::read_file(programs_.dir() / "wine.0.exe").substr(0, 2), "MZ");

    // The fields are mode, program, folder, result file and raw line. The line travels on standard
    // input and not in the argument vector, so its quotes aren't subject to re-quoting.
    auto fields = testing::split_nul(programs_.input("wine"));
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], "create");
    EXPECT_EQ(fields[1], (game_ / "NR2003.exe").string());
    EXPECT_EQ(fields[2], game_.path().string());
    EXPECT_EQ(fs::path(fields[3]).parent_path(), fs::path(argv[0]).parent_path());
    EXPECT_EQ(fields[4], launch_arguments(r));
}

TEST_F(WineStart, ElevationGoesThroughTheLaunchersRunasMode) {
    struct Case {
        std::string create, runas, error;
    };
    // The doubled backslash leaves an escape for the script's printf, which turns it into a line
    // break: "error" on the first line, the message after it.
    const Case cases[] = {
        {"elevation", "runas 42", ""},
        {"elevation", "runas 5", "NR2003 needs administrator rights and the Windows prompt was declined."},
        {"elevation", "runas 2", "Windows couldn't start NR2003 as administrator (error 2)."},
        {"error\\nFile not found. (os error 2)", "", "File not found. (os error 2)"},
    };
    for (const auto& c : cases) {
        // A new set for each case starts the call count at 0 again and puts its folder ahead of
        // the fixture's on PATH.
        testing::FakePrograms programs;
        programs.add("wine",
                     "mapfile -d '' -t f < \"$log.$n.stdin\"\n"
                     "if [ \"${f[0]}\" = create ]; then printf '" + c.create + "' > \"${f[3]}\";"
                     " else printf '" + c.runas + "' > \"${f[3]}\"; fi\n");
        Status status = launch_nr2003(request());
        EXPECT_EQ(status.ok(), c.error.empty()) << c.create << " / " << c.runas;
        if (!c.error.empty()) {
            EXPECT_EQ(status.error(), c.error);
        }
        bool elevated = c.create == "elevation";
        ASSERT_EQ(programs.calls("wine"), elevated ? 2 : 1);
        if (elevated) {
            // Call 0 was the create request, so call 1 is the elevated one.
            auto fields = testing::split_nul(programs.input("wine", 1));
            ASSERT_EQ(fields.size(), 5u);
            EXPECT_EQ(fields[0], "runas");
            EXPECT_EQ(fields[1], (game_ / "NR2003.exe").string());
            EXPECT_EQ(fields[4], launch_arguments(request()));
        }
    }
}

TEST_F(WineStart, TheLauncherGetsOnlyTheStandardHandles) {
    // Wine's server and the game outlive the launch: a descriptor of ours must not reach them.
    int ours = ::open("/dev/null", O_RDONLY);  // without close-on-exec, as some libraries leave theirs
    // 0 to 2 are the standard handles, which the launcher may have, so the probe must lie above
    // them.
    ASSERT_GE(ours, 3);
    const std::string fd = std::to_string(ours);
    // $$ is the script's own process, so its /proc entry shows what it inherited. A leak is
    // answered as an error, which fails the launch and puts the descriptor number in its message.
    programs_.add("wine",
                  "mapfile -d '' -t f < \"$log.$n.stdin\"\n"
                  "if [ -e /proc/$$/fd/" + fd + " ]; then printf 'error\\nfd " + fd + " leaked' > \"${f[3]}\";"
                  " else printf started > \"${f[3]}\"; fi\n");
    Status status = launch_nr2003(request());
    ::close(ours);
    EXPECT_TRUE(status.ok()) << status.error();
}

TEST_F(WineStart, ALauncherThatReportsNothingIsAFailure) {
    // The call is logged before this exit but no result file is written, so the exit status is all
    // there is to report.
    programs_.add("wine", "exit 3");
    Status status = launch_nr2003(request());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Wine couldn't start NR2003 (exit status 3)");
}

TEST_F(WineStart, MissingWineIsReported) {
    // This folder is not created and PATH holds nothing else, so neither the fake nor an installed
    // wine can be found.
    testing::ScopedEnv path("PATH", (game_ / "empty-path").string());
    Status status = launch_nr2003(request());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Couldn't start Wine: No such file or directory");
}

}  // namespace
}  // namespace turnpost
