/*
 * Runs parse_version, to_string and compare over tables of version texts. The first test pairs
 * each text with whether it must parse, and what parses must print back exactly as it was written.
 * The second keeps one ascending list and compares all its pairs both ways, so a new entry has to
 * go in at its exact place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/version.hpp"

namespace turnpost {
namespace {

TEST(Version, ReadsSemanticVersionsStrictly) {
    struct Case {
        const char* text;
        bool valid;
    };
    // A core number may go up to 2^64 - 1, 18446744073709551615; one more is rejected and must not
    // wrap to 0.
    const std::vector<Case> cases = {
        {"0.2.28", true},
        {"1.0.0-alpha", true},
        {"1.0.0-alpha.1", true},
        {"1.0.0-0.3.7", true},
        {"1.0.0-x.7.z.92", true},
        {"1.0.0-x-y-z.--", true},
        {"1.0.0+20130313144700", true},
        {"1.0.0-beta+exp.sha.5114f85", true},
        {"1.0.0+21AF26D3----117B344092BD", true},
        {"1.0.0+001", true},  // leading zeros are allowed in build identifiers
        {"18446744073709551615.0.0", true},
        {"", false},
        {"1", false},
        {"1.2", false},
        {"1.2.3.4", false},
        {"01.2.3", false},
        {"1.02.3", false},
        {"1.2.03", false},
        {"-1.2.3", false},
        {"1.2.3-", false},
        {"1.2.3+", false},
        {"1.2.3-01", false},
        {"1.2.3-a..b", false},
        {"1.2.3-a_b", false},
        {"1.2.3+a..b", false},
        {"v1.2.3", false},  // the manifest reader drops the v, the version itself has none
        {" 1.2.3", false},
        {"1.2.3 ", false},
        {"1.2.x", false},
        {"18446744073709551616.0.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parse_version(c.text);
        EXPECT_EQ(v.has_value(), c.valid);
        if (v) {
            EXPECT_EQ(to_string(*v), c.text);
        }
    }
}

// Each version is smaller than every version after it.
TEST(Version, OrdersByCoreThenPreReleaseThenBuild) {
    // Numeric pre-release identifiers compare by value, so beta.2 comes before beta.11, and they
    // sort before words, as alpha.1 does before alpha.beta. Unlike in SemVer's precedence, build
    // identifiers count as well: 0.2.28 is below 0.2.28+1, and +10 is below +010, which has the
    // same value but a different text.
    const std::vector<std::string> ascending = {
        "0.2.27",
        "0.2.28-alpha",
        "0.2.28-alpha.1",
        "0.2.28-alpha.beta",
        "0.2.28-beta",
        "0.2.28-beta.1",
        "0.2.28-beta.1+build.1",
        "0.2.28-beta.2",
        "0.2.28-beta.11",
        "0.2.28-rc.1",
        "0.2.28",
        "0.2.28+1",
        "0.2.28+2",
        "0.2.28+10",
        "0.2.28+010",
        "0.2.28+a",
        "0.2.28+a.1",
        "0.2.28+b",
        "0.2.29-beta.1",
        "0.2.29",
        "0.3.0",
        "0.10.0",
        "1.0.0",
        "10.0.0",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        auto a = parse_version(ascending[i]);
        ASSERT_TRUE(a) << ascending[i];
        EXPECT_TRUE(compare(*a, *a) == 0) << ascending[i];
        // Comparing neighbours alone would miss an order that is not transitive.
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            auto b = parse_version(ascending[j]);
            ASSERT_TRUE(b) << ascending[j];
            EXPECT_TRUE(compare(*a, *b) < 0) << ascending[i] << " < " << ascending[j];
            EXPECT_TRUE(compare(*b, *a) > 0) << ascending[j] << " > " << ascending[i];
        }
    }
}

}  // namespace
}  // namespace turnpost
