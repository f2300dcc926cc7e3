/*
 * Checks two things: whether NR2003 counts as marked to run as administrator, and how a link
 * reaches the browser. The text tests feed made-up registry listings to layers_mark_admin, with
 * the path to look for built by layer_path. The AdminCheck tests then run nr2003_needs_admin as a
 * whole against fake wine and winepath scripts, whose answers come from files and whose calls are
 * counted. The link tests split the same way: a table for the URL filter, then open_url with a
 * fake xdg-open. A program that can't be started is staged by pointing PATH at a folder without
 * it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/admin_check.hpp"
#include "game/links.hpp"
#include "game_test_support.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"

namespace turnpost {
namespace {

using testing::FakePrograms;
using testing::write_file;

// `reg query` output as seen under Wine: CRLF lines, an empty first line, the key, then values.
std::string reg_output(const std::string& hive, const std::vector<std::pair<std::string, std::string>>& values) {
    // kLayersKey is joined to the hive with nothing in between, here and in the expected wine
    // arguments, so it has to begin with its own backslash.
    std::string out = "\r\n" + hive + kLayersKey + "\r\n";
    // Four spaces separate name, type and data. The names are paths with single spaces in them
    // ("NASCAR Racing 2003 Season"), so a single space can't end a name.
    for (const auto& [name, data] : values) out += "    " + name + "    REG_SZ    " + data + "\r\n";
    return out + "\r\n";
}

TEST(LayerPath, NormalisesSlashesCaseAndDoubledBackslashes) {
    struct Case {
        std::string dir, path;
    };
    // Doubled backslashes are halved in one pass from the left: the three before NR become two,
    // not one. A trailing backslash isn't doubled when the program name is added, and lower-casing
    // reaches beyond ASCII (C3 89 becomes C3 A9).
    const Case cases[] = {
        {"C:/papyrus/nascar racing 2003 season", "c:\\papyrus\\nascar racing 2003 season\\nr2003.exe"},
        {"C:\\Papyrus\\NASCAR Racing 2003 Season\\", "c:\\papyrus\\nascar racing 2003 season\\nr2003.exe"},
        {"C:\\\\Games\\\\\\NR", "c:\\games\\\\nr\\nr2003.exe"},
        {"Z:\\tmp\\\xc3\x89T\xc3\x89", "z:\\tmp\\\xc3\xa9t\xc3\xa9\\nr2003.exe"},
        {"", "\\nr2003.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(layer_path(c.dir), c.path) << c.dir;
}

TEST(LayersMarkAdmin, MatchesTheProgramAndTheWholeWord) {
    const std::string exe = "C:\\Papyrus\\NASCAR Racing 2003 Season\\NR2003.exe";
    // The path is all lower case while exe has capitals, so a match proves that the value name is
    // compared without regard to case.
    const std::string path = layer_path("C:/papyrus/nascar racing 2003 season");
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        bool marked;
    };
    // The leading "~" is optional and the word may stand among others in either case, but
    // RUNASADMINX is a different word. A mark on another program doesn't count, nor does it hide a
    // later line for this one.
    const Case cases[] = {
        {{{exe, "~ RUNASADMIN"}}, true},
        {{{exe, "~ runasadmin HIGHDPIAWARE"}}, true},
        {{{exe, "~ HIGHDPIAWARE WINXPSP3"}}, false},
        {{{exe, "~ RUNASADMINX"}}, false},
        {{{"C:\\Other\\game.exe", "~ RUNASADMIN"}}, false},
        {{{"C:\\Other\\game.exe", "~ RUNASADMIN"}, {exe, "RUNASADMIN"}}, true},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(layers_mark_admin(reg_output("HKEY_CURRENT_USER", c.values), path), c.marked);
    // A value line with tabs instead of the four-space separator is not a value line.
    EXPECT_FALSE(layers_mark_admin(exe + "\tREG_SZ\tRUNASADMIN\n", path));
    EXPECT_FALSE(layers_mark_admin("ERROR: The system was unable to find the specified registry key or value.\r\n", path));
    // LF-only lines work too.
    EXPECT_TRUE(layers_mark_admin("    " + exe + "    REG_SZ    ~ RUNASADMIN\n", path));
}

// The registry through a fake `wine` that answers `reg query` from files, and a fake `winepath`.
class AdminCheck : public ::testing::Test {
protected:
    // The wine script exits with 9 for anything but a query of the two hives, so a wrong command
    // can't look like an answer. A hive without a file fails with 1, as for a missing key.
    void SetUp() override {
        programs_.add("wine",
                      "[ \"$1 $2\" = 'reg query' ] || exit 9\n"
                      "case \"$3\" in HKCU\\\\*) f=hkcu;; HKLM\\\\*) f=hklm;; *) exit 9;; esac\n"
                      "[ -e \"" + programs_.dir().string() + "/$f.out\" ] || { echo 'ERROR: not found'; exit 1; }\n"
                      "cat \"" + programs_.dir().string() + "/$f.out\"\n");
        // The output is the same for any folder, so a test that cares about the argument must look
        // at argv. The ending newline has to be dropped before the program name is added.
        programs_.add("winepath", "printf 'C:\\\\Papyrus\\\\NASCAR Racing 2003 Season\\n'\n");
    }
    void answer(const std::string& hive, const std::string& text) { write_file(programs_.dir() / (hive + ".out"), text); }
    // Replaces just the administrator answer; the wine and winepath calls still start real
    // processes. With the default answer, nr2003_needs_admin would return false before asking the
    // registry.
    AdminProbe probe(bool admin = false) {
        AdminProbe p = system_admin_probe();
        p.is_user_an_admin = [admin] { return admin; };
        return p;
    }
    // Must name the folder that the fake winepath prints, or no marking will match.
    const std::string exe_ = "C:\\Papyrus\\NASCAR Racing 2003 Season\\NR2003.exe";
    const std::string game_ = "/root/.wine/dosdevices/c:/Papyrus/NASCAR Racing 2003 Season";
    FakePrograms programs_;
};

// No hive file is written, so both queries fail and the search runs to its end: HKCU first, then
// HKLM.
TEST_F(AdminCheck, QueriesBothHivesThroughWineRegWithTheFolderInWindowsForm) {
    EXPECT_FALSE(nr2003_needs_admin(game_, probe()));
    ASSERT_EQ(programs_.calls("wine"), 2);
    EXPECT_EQ(programs_.argv("wine", 0), (std::vector<std::string>{"reg", "query", std::string("HKCU") + kLayersKey}));
    EXPECT_EQ(programs_.argv("wine", 1), (std::vector<std::string>{"reg", "query", std::string("HKLM") + kLayersKey}));
    EXPECT_TRUE(testing::no_children_left());
    // One translation serves both hives. The "--" keeps a folder that begins with a dash from
    // being read as an option.
    ASSERT_EQ(programs_.calls("winepath"), 1);
    EXPECT_EQ(programs_.argv("winepath"), (std::vector<std::string>{"-w", "--", game_}));
}

// The count covers both calls: two queries for the HKLM hit, then one more for the HKCU hit, makes
// 3.
TEST_F(AdminCheck, AMarkingInEitherHiveCounts) {
    answer("hklm", reg_output("HKEY_LOCAL_MACHINE", {{exe_, "~ RUNASADMIN"}}));
    EXPECT_TRUE(nr2003_needs_admin(game_, probe()));
    answer("hkcu", reg_output("HKEY_CURRENT_USER", {{exe_, "~ RUNASADMIN"}}));
    EXPECT_TRUE(nr2003_needs_admin(game_, probe()));
    EXPECT_EQ(programs_.calls("wine"), 3);  // the HKCU hit answers at once
}

TEST_F(AdminCheck, RunningAsAdministratorAnswersFalseWithoutAsking) {
    // The marking is there, so false can come only from the administrator answer.
    answer("hkcu", reg_output("HKEY_CURRENT_USER", {{exe_, "~ RUNASADMIN"}}));
    EXPECT_FALSE(nr2003_needs_admin(game_, probe(true)));
    EXPECT_EQ(programs_.calls("wine"), 0);
    // Under Wine the program counts as running as administrator.
    EXPECT_FALSE(nr2003_needs_admin(game_));
}

// Cut at the NUL, the argument would be game_ itself. So winepath isn't started at all, while both
// hives are still queried.
TEST_F(AdminCheck, AFolderHoldingANulIsNotCutShortForWinepath) {
    EXPECT_FALSE(nr2003_needs_admin(game_ + std::string(1, '\0') + "/elsewhere", probe()));
    EXPECT_EQ(programs_.calls("winepath"), 0);
    EXPECT_EQ(programs_.calls("wine"), 2);
    // The length 9 covers "reg", the NUL and "query"; without it the string would end after "reg".
    // The call is refused before a process starts, so the wine count stays at 2.
    auto run = platform::run_and_wait({"wine", std::string("reg\0query", 9)});
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), "Invalid argument");
    EXPECT_EQ(programs_.calls("wine"), 2);
}

TEST_F(AdminCheck, NoWineMeansNoMarking) {
    testing::ScopedEnv path("PATH", (programs_.dir() / "nothing-here").string());
    EXPECT_FALSE(nr2003_needs_admin(game_, probe()));
    EXPECT_EQ(platform::windows_path(game_), std::nullopt);
}

TEST(OpenUrl, AcceptsOnlyHttpsUrlsOfUrlCharacters) {
    const std::string base = "https://example.com/";
    struct Case {
        std::string url;
        bool ok;
    };
    // base is 20 bytes long, so 2027 letters make 2047, the longest length accepted. The scheme
    // must be lower case, and a host isn't required.
    const Case cases[] = {
        {"https://league.example/path?q=1&x=%20y#frag", true},
        {"https://a", true},
        {base + std::string(2047 - base.size(), 'a'), true},
        {base + std::string(2048 - base.size(), 'a'), false},
        {"https://", true},
        {"http://example.com", false},
        {"HTTPS://example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/a|b", false},
        {"https://example.com/\"", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/caf\xc3\xa9", false},
        {"https://example.com/{}", false},
        {"https://example.com/`", false},
        {"https://example.com/-._~:/?#[]@!$&'()*+,;=%", true},
        {"https:/", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
}

TEST(OpenUrl, HandsTheLinkToXdgOpenAsOneArgument) {
    FakePrograms programs;
    programs.add("xdg-open", "");
    // A shell would act on the "&", "$(...)" and ";" here; one unchanged argument shows that none
    // is involved.
    const std::string url = "https://league.example/a?b=c&d=$(touch%20x);e#f";
    ASSERT_TRUE(open_url(url).ok());
    ASSERT_TRUE(programs.wait_for_call("xdg-open"));
    EXPECT_EQ(programs.argv("xdg-open"), std::vector<std::string>{url});
    EXPECT_TRUE(testing::no_children_left());

    Status refused = open_url("https://league.example/a b");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "That link can't be opened");
}

TEST(OpenUrl, ReportsAnOpenerThatCannotStart) {
    testing::TempDir empty;
    testing::ScopedEnv path("PATH", empty.path().string());
    Status status = open_url("https://league.example/");
    ASSERT_FALSE(status.ok());
    // rfind with position 0 matches at the start only, so this is a prefix check.
    EXPECT_EQ(status.error().rfind("Couldn't open the browser: ", 0), 0u) << status.error();
    EXPECT_NE(status.error().find("xdg-open"), std::string::npos) << status.error();
}

}  // namespace
}  // namespace turnpost
