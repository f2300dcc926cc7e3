#include <gtest/gtest.h>

#include <string>

#include "game/names.hpp"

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
    EXPECT_EQ(unicode_lower("Cup_X"), "cup_x");
    EXPECT_EQ(unicode_lower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
    // Greek: ΟΔΟΣ -> οδος with a final sigma.
    EXPECT_EQ(unicode_lower("\xce\x9f\xce\x94\xce\x9f\xce\xa3"), "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");
}

}  // namespace
}  // namespace turnpost
