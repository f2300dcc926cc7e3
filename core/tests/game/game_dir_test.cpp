/*
 * Checks, on temporary folder trees, where the game is looked for and how its series, track and
 * player folders are listed. The detection tests map drive letters to folders, by a passed
 * function or through WINEPREFIX, then plant NR2003.exe at chosen places and see which candidate
 * wins. The listing tests work out their expected order with sort_names, so that order itself
 * rests on the sorting test. Environment variables and the current folder belong to the whole
 * process, and the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_dir.hpp"
#include "game/names.hpp"
#include "game_test_support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Drive letters map to folders <root>/<letter>.
DriveRoot drives_in(const fs::path& root) {
    // The lambda holds its own copy of root, so it stays valid after a caller's temporary path is
    // gone.
    return [root](char letter) { return root / std::string(1, letter); };
}

TEST(DetectGameDir, BuildsTheFifteenCandidatesInOrder) {
    auto candidates = game_dir_candidates(drives_in("/r"));
    // Fifteen is three drives times five folders: index 5 is already D's first folder, and the
    // last entry is E's fifth. A wrong count must stop the test, because the indexing below relies
    // on it.
    ASSERT_EQ(candidates.size(), 15u);
    EXPECT_EQ(candidates.front(), fs::path("/r/C/Papyrus/NASCAR Racing 2003 Season"));
    EXPECT_EQ(candidates[1], fs::path("/r/C/Program Files (x86)/Papyrus/NASCAR Racing 2003 Season"));
    EXPECT_EQ(candidates[2], fs::path("/r/C/Program Files/Papyrus/NASCAR Racing 2003 Season"));
    EXPECT_EQ(candidates[3], fs::path("/r/C/Sierra/NASCAR Racing 2003 Season"));
    EXPECT_EQ(candidates[5], fs::path("/r/D/Papyrus/NASCAR Racing 2003 Season"));
    EXPECT_EQ(candidates.back(), fs::path("/r/E/Games/NASCAR Racing 2003 Season"));
}

TEST(DetectGameDir, DriveComesBeforeFolderAndFoldersNamedLikeTheGameDoNotCount) {
    TempDir root;
    EXPECT_EQ(detect_game_dir(drives_in(root.path())), std::nullopt);

    // The D copy sits in the first folder of its drive and the C copy in the last of its own, so D
    // would win if folders were compared before drives.
    write_file(root / "D/Papyrus/NASCAR Racing 2003 Season/NR2003.exe", "MZ");
    write_file(root / "C/Games/NASCAR Racing 2003 Season/NR2003.exe", "MZ");
    fs::create_directories(root / "C/Papyrus/NASCAR Racing 2003 Season/NR2003.exe");  // a folder
    EXPECT_EQ(detect_game_dir(drives_in(root.path())), (root / "C/Games/NASCAR Racing 2003 Season").string());

    // The folder on C stays behind without the file, so a candidate folder alone must not win
    // either.
    fs::remove(root / "C/Games/NASCAR Racing 2003 Season/NR2003.exe");
    EXPECT_EQ(detect_game_dir(drives_in(root.path())), (root / "D/Papyrus/NASCAR Racing 2003 Season").string());
}

TEST(DetectGameDir, LooksInTheWinePrefixDrives) {
    TempDir prefix;
    ScopedEnv env("WINEPREFIX", prefix.path().string());
    write_file(prefix / "dosdevices/e:/Sierra/NASCAR Racing 2003 Season/NR2003.exe", "MZ");
    EXPECT_EQ(detect_game_dir(), (prefix / "dosdevices/e:/Sierra/NASCAR Racing 2003 Season").string());
}

// Lower-casing decides some results: '_' (0x5F) sorts before 'a' (0x61) but would sort after 'A'
// (0x41), so _under precedes alpha. Names equal once lower-cased, such as A and a, keep their
// input order, which needs a stable sort.
TEST(SortNames, OrdersByLowerCaseBytesAndKeepsTiesInOrder) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {{"b", "A", "a", "B"}, {"A", "a", "b", "B"}},
        {{"cup_cts", "cup"}, {"cup", "cup_cts"}},
        {{"cup_x", "Cup2"}, {"Cup2", "cup_x"}},
        {{"alpha", "_under"}, {"_under", "alpha"}},
        {{"1digit", " space"}, {" space", "1digit"}},
        {{"\xc3\x89t\xc3\xa9", "zeta", "\xc3\xa9t\xc3\xa9"}, {"zeta", "\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto names = c.in;
        sort_names(names);
        EXPECT_EQ(names, c.out);
    }
}

// The names of the folders in `dir` in the order the file system lists them.
std::vector<std::string> listing_order(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

struct ListingCase {
    const char* sub;
    std::vector<std::string> (*list)(const std::string&);
    std::vector<std::string> folders;
    std::vector<std::string> listed;  // in any order; the test derives the order
};

TEST(Listings, FilterFoldersAndSortThem) {
    // One character past the longest accepted series name, 128, and one past the longest player
    // text, 64 bytes.
    const std::string long_name(129, 'x');
    const std::string long_player(65, 'p');
    const ListingCase cases[] = {
        {"series", list_series,
         {"cup", "Cup Series (2003)", ".one", "a+b", "a..b", long_name, "B"},
         {"cup", "Cup Series (2003)", ".one", "B"}},
        {"tracks", list_tracks,
         {"daytona", ".hidden", "caf\xc3\xa9", "a+b", "..x"},
         {"daytona", "caf\xc3\xa9", "a+b"}},
        {"players", list_players,
         {"John Smith", "J\xc3\xb6rg", "say \"hi\"", long_player, "tab\tname"},
         {"John Smith", "J\xc3\xb6rg"}},
    };
    for (const auto& c : cases) {
        TempDir game;
        for (const auto& folder : c.folders) fs::create_directories(game / c.sub / folder);
        write_file(game / c.sub / "plain-file", "not a folder");
        // A link to a folder counts as a folder.
        fs::create_directories(game / "elsewhere" / "linked");
        fs::create_directory_symlink(game / "elsewhere" / "linked", game / c.sub / "linked");

        std::vector<std::string> expected = c.listed;
        expected.push_back("linked");
        // Expected order: the listing's own order, stably sorted by lower-cased form.
        std::vector<std::string> ordered;
        for (const auto& name : listing_order(game / c.sub)) {
            if (std::find(expected.begin(), expected.end(), name) != expected.end()) ordered.push_back(name);
        }
        sort_names(ordered);
        EXPECT_EQ(c.list(game.path().string()), ordered) << c.sub;
        // A name missing from the folder would drop out of the expected order too, so the
        // comparison alone could pass without it.
        EXPECT_EQ(ordered.size(), expected.size()) << c.sub;
    }
}

TEST(Listings, MissingOrUnreadableFoldersListNothing) {
    TempDir game;
    EXPECT_TRUE(list_series(game.path().string()).empty());
    write_file(game / "tracks", "a file where the folder should be");
    EXPECT_TRUE(list_tracks(game.path().string()).empty());
    EXPECT_TRUE(list_players((game / "missing").string()).empty());
}

TEST(Listings, InvalidNamesBecomeReplacementCharacters) {
    TempDir game;
    // 0xFF can't occur in UTF-8, so this one byte comes back as U+FFFD, which takes three.
    fs::create_directories(game / "players" / "bad\xff" "name");
    EXPECT_EQ(list_players(game.path().string()), std::vector<std::string>{"bad\xef\xbf\xbdname"});
}

TEST(Listings, EmptyGameDirMeansTheCurrentFolder) {
    TempDir game;
    fs::create_directories(game / "series" / "cup");
    auto old = fs::current_path();
    fs::current_path(game.path());
    auto listed = list_series("");
    // The old folder is restored before game is destroyed, so the process doesn't stay in a
    // deleted folder.
    fs::current_path(old);
    EXPECT_EQ(listed, std::vector<std::string>{"cup"});
}

}  // namespace
}  // namespace turnpost
