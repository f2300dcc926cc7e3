#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "game/names.hpp"
#include "game/series_archive.hpp"
#include "game_test_support.hpp"
#include "platform/process.hpp"

namespace turnpost {
namespace {

struct NameCase {
    std::string name;
    bool accepted;
};

TEST(CheckName, FollowsTheNameRule) {
    const NameCase cases[] = {
        {"", false},
        {"..", false},
        {"a..b", false},
        {"cup..", false},
        {"caf\xc3\xa9", false},
        {std::string(129, 'a'), false},
        {std::string(128, 'a'), true},
        {".", true},
        {"cup.", true},
        {".hidden", true},
        {"Cup Series (2003)_x-1.0", true},
        {"a/b", false},
        {"a\\b", false},
        {"a:b", false},
        {"a'b", false},
        {"a+b", false},
        {"a&b", false},
        {"a,b", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        auto result = check_name(c.name);
        EXPECT_EQ(result.ok(), c.accepted) << c.name;
        if (!result.ok()) {
            EXPECT_EQ(result.error(), "Not allowed as a name: " + c.name);
        }
    }
}

TEST(CheckNr2003Text, FollowsThePlayerTextRule) {
    const NameCase cases[] = {
        {"", true},
        {std::string(64, 'x'), true},
        {std::string(65, 'x'), false},
        {"a\xc2\x85z", false},       // U+0085
        {"a\xc2\xa0z", true},        // U+00A0
        {"a\x7f", false},
        {"a\xc2\x9f", false},        // U+009F
        {"say \"hi\"", false},
        {"tab\there", false},
        {"John Smith", true},
        {"back\\slash", true},
        {"J\xc3\xb6rg", true},
        {std::string(62, 'a') + "\xc3\xa9", true},  // 64 bytes
    };
    for (const auto& c : cases) {
        auto result = check_nr2003_text(c.name);
        EXPECT_EQ(result.ok(), c.accepted) << c.name;
        if (!result.ok()) {
            EXPECT_EQ(result.error(), "Name or password has characters NR2003 can't take");
        }
    }
}

TEST(CarsDir, JoinsSeriesModAndCars) {
    auto dir = cars_dir("/games/NR2003", "cup");
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(dir->string(), "/games/NR2003/series/cup/cars");
    auto trailing = cars_dir("/games/NR2003/", "cup");
    ASSERT_TRUE(trailing.ok());
    EXPECT_EQ(trailing->string(), "/games/NR2003/series/cup/cars");
    for (std::string bad : {"a/b", "..", "x..y"}) {
        auto refused = cars_dir("/games", bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "Not allowed as a name: " + bad);
    }
}

TEST(LossyText, ReplacesInvalidBytes) {
    EXPECT_EQ(lossy_text("abc"), "abc");
    EXPECT_EQ(lossy_text("a\xff" "b"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(lossy_text("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // a lone surrogate
}

TEST(UnicodeLower, UsesTheFullMapping) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Cup_X", "cup_x"},
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},
        // Greek: ΟΔΟΣ -> οδος with a final sigma; a sigma inside a word, or with no letter before
        // it, stays σ; a full stop between sigma and the next letter does not end the word.
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},
        {"\xce\x91\xce\xa3\xce\x91", "\xce\xb1\xcf\x83\xce\xb1"},
        {"\xce\xa3", "\xcf\x83"},
        {"\xce\xa3\xce\x91", "\xcf\x83\xce\xb1"},
        {"\xce\x91\xce\xa3.", "\xce\xb1\xcf\x82."},
        {"\xce\x91\xce\xa3.\xce\x91", "\xce\xb1\xcf\x83.\xce\xb1"},
        {"\xce\x91\xce\xa3 \xce\x91", "\xce\xb1\xcf\x82 \xce\xb1"},
        // A Roman numeral carries case too: the sigma before it is not word-final.
        {"\xce\x91\xce\xa3\xe2\x85\xa0", "\xce\xb1\xcf\x83\xe2\x85\xb0"},
        // İ lower-cases to i and a combining dot above.
        {"\xc4\xb0X", "i\xcc\x87x"},
        // Roman numeral one and circled A are capitals too.
        {"\xe2\x85\xa0\xe2\x92\xb6", "\xe2\x85\xb0\xe2\x93\x90"},
        {"\xff", "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

// Builds a Turkish locale into a private folder and makes it this process's LC_CTYPE for a scope;
// ok() is false when this machine cannot build it.
class TurkishLocale {
public:
    TurkishLocale() {
        const char* old = std::setlocale(LC_CTYPE, nullptr);
        old_ = old ? old : "C";
        auto built = platform::run_and_wait({"localedef", "-i", "tr_TR", "-f", "UTF-8", (dir_ / "tr_TR.UTF-8").string()},
                                            quiet());
        if (!built || built->exit_code != 0) return;
        locpath_.emplace("LOCPATH", dir_.path().string());
        ok_ = std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;
    }
    ~TurkishLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
    bool ok() const { return ok_; }

private:
    static platform::RunOptions quiet() {
        platform::RunOptions options;
        options.capture = true;
        return options;
    }
    testing::TempDir dir_;
    std::optional<testing::ScopedEnv> locpath_;
    std::string old_;
    bool ok_ = false;
};

TEST(UnicodeLower, IsTheSameInEveryLocale) {
    TurkishLocale turkish;
    if (!turkish.ok()) GTEST_SKIP() << "no Turkish locale can be built here";
    EXPECT_EQ(unicode_lower("SERIES.DEF"), "series.def");
    EXPECT_EQ(unicode_lower("RUNASADMIN"), "runasadmin");
    EXPECT_EQ(unicode_lower("\xc4\xb0"), "i\xcc\x87");

    // The command that compares names lower-cased sees the same names as in any other locale.
    testing::TempDir game;
    testing::write_file(game / "series/cup/Paint_I.MIP", "tex");
    auto def = read_series_entry(game.path().string(), "cup", "SERIES.DEF");
    ASSERT_TRUE(def.ok()) << def.error();
    EXPECT_TRUE(def->empty());
    auto texture = read_series_entry(game.path().string(), "cup", "paint_i.mip");
    ASSERT_TRUE(texture.ok()) << texture.error();
    EXPECT_EQ(texture->size(), 8u);
}

}  // namespace
}  // namespace turnpost
