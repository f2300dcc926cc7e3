/*
 * Compares the JSON text of to_json with exact strings, so a renamed or reordered key fails, and
 * checks the done and total values that progress_after returns for a running byte count.
 */
#include <gtest/gtest.h>

#include "bridge/records.hpp"

namespace turnpost {
namespace {

TEST(Records, FieldsAreWrittenInTheirFixedOrder) {
    // The size is 2^64 - 1, the largest unsigned 64-bit value, so a detour through a signed
    // integer or a double would change the digits.
    EXPECT_EQ(to_json(CarFile{"a.car", 18446744073709551615ull, std::string(64, 'f')}).dump(),
              R"({"file":"a.car","size":18446744073709551615,"sha256":")" + std::string(64, 'f') + R"("})");
    EXPECT_EQ(to_json(UpdateOffer{"0.3.0", "0.2.28", std::nullopt}).dump(),
              R"({"version":"0.3.0","current":"0.2.28","notes":null})");
    EXPECT_EQ(to_json(UpdateOffer{"0.3.0", "0.2.28", "Fixes"}).dump(),
              R"({"version":"0.3.0","current":"0.2.28","notes":"Fixes"})");
    EXPECT_EQ(to_json(Progress{4, 10}).dump(), R"({"done":4,"total":10})");
}

TEST(Records, ProgressTotalIsNeverBelowDone) {
    struct Case {
        std::optional<std::uint64_t> announced;
        // One pair of done and total per chunk. With 6 announced, the second chunk brings done to
        // 8, and total rises to 8 with it.
        std::uint64_t expect[3][2];
    };
    // 10 bytes arriving in chunks of 4, 4 and 2.
    const Case cases[] = {
        {std::nullopt, {{4, 4}, {8, 8}, {10, 10}}},
        {10, {{4, 10}, {8, 10}, {10, 10}}},
        {6, {{4, 6}, {8, 8}, {10, 10}}},
    };
    for (const auto& c : cases) {
        std::uint64_t done = 0;
        int i = 0;
        for (std::uint64_t chunk : {4, 4, 2}) {
            done += chunk;
            Progress p = progress_after(done, c.announced);
            EXPECT_EQ(p.done, c.expect[i][0]);
            EXPECT_EQ(p.total, c.expect[i][1]);
            ++i;
        }
    }
}

}  // namespace
}  // namespace turnpost
