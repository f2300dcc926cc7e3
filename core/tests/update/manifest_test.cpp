#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/manifest.hpp"

namespace turnpost {
namespace {

// In order of preference: when a manifest has both members, the first key's file is chosen
// wherever it stands in the JSON.
const std::vector<std::string> kKeys = {"windows-x86_64-nsis", "windows-x86_64"};

// One manifest and what must come of it. A failing row stops after `error`; the defaults of the
// remaining fields are not looked at then.
struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: the manifest reads, and the file below is chosen
    std::string version = "";
    std::optional<std::string> notes = std::nullopt;
    std::string url = "";
    std::string signature = "";
};

// Builds one `platforms` member: file("u", "s") gives {"url":"u","signature":"s"}. The values are
// pasted in without escaping, so they must hold no quotes or backslashes.
std::string file(const std::string& url, const std::string& sig) {
    return R"({"url":")" + url + R"(","signature":")" + sig + R"("})";
}

TEST(Manifest, ReadsTheReleaseAndChoosesThePlatformFile) {
    const std::string kFallback =
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
        "`platforms` object";
    const std::vector<Case> cases = {
        {"nsis member comes first",
         R"({"version":"0.2.29","notes":"Fixes","pub_date":"2026-12-19T03:10:59Z","platforms":{"windows-x86_64":)" +
             file("https://h/plain", "P") + R"(,"windows-x86_64-nsis":)" + file("https://h/nsis", "N") + "}}",
         "", "0.2.29", "Fixes", "https://h/nsis", "N"},
        {"plain member when there is no nsis one",
         R"({"version":"0.2.29","platforms":{"linux-x86_64":)" + file("https://h/linux", "L") +
             R"(,"windows-x86_64":)" + file("https://h/plain", "P") + "}}",
         "", "0.2.29", std::nullopt, "https://h/plain", "P"},
        {"another platform only", R"({"version":"0.2.29","platforms":{"darwin-aarch64":)" + file("https://h/mac", "M") + "}}",
         kFallback},
        {"empty platforms", R"({"version":"0.2.29","platforms":{}})", kFallback},
        {"top-level file", R"({"version":"0.2.29","url":"https://h/top","signature":"T"})", "", "0.2.29", std::nullopt,
         "https://h/top", "T"},
        {"platforms win over a top-level file, even a broken one",
         R"({"version":"0.2.29","url":5,"platforms":{"windows-x86_64":)" + file("https://h/plain", "P") + "}}", "",
         "0.2.29", std::nullopt, "https://h/plain", "P"},
        {"v letters dropped", R"({"version":"vv0.2.29-beta.1+7","url":"https://h/top","signature":"T"})", "",
         "0.2.29-beta.1+7", std::nullopt, "https://h/top", "T"},
        {"null notes and date, unknown members", R"({"version":"1.0.0","notes":null,"pub_date":null,"x":[1],"url":"https://h/t","signature":"T"})",
         "", "1.0.0", std::nullopt, "https://h/t", "T"},
        {"date with fraction and offset", R"({"version":"1.0.0","pub_date":"2024-02-29t23:59:60.5-07:30","url":"https://h/t","signature":"T"})",
         "", "1.0.0", std::nullopt, "https://h/t", "T"},

        {"not JSON", "<html>", "the release JSON could not be read: "},
        {"version too large for a number", R"({"version":1e400})",
         "the release JSON could not be read: number overflow parsing '1e400'"},
        {"overflowing number anywhere", R"({"version":"0.2.29","url":"https://h/t","signature":"T","n":-1E999})",
         "the release JSON could not be read: number overflow parsing '-1E999'"},
        {"an array", "[]", "invalid type: expected the release JSON to be an object"},
        {"no version", R"({"url":"https://h/t","signature":"T"})", "the `version` field was not set on the updater response"},
        {"numeric version", R"({"version":29,"url":"https://h/t","signature":"T"})",
         "invalid type for `version`: expected a string"},
        {"version not semantic", R"({"version":"0.2","url":"https://h/t","signature":"T"})", "invalid value for `version`: 0.2"},
        {"notes not text", R"({"version":"1.0.0","notes":3,"url":"https://h/t","signature":"T"})",
         "invalid type for `notes`: expected a string or null"},
        {"date not RFC 3339", R"({"version":"1.0.0","pub_date":"yesterday","url":"https://h/t","signature":"T"})",
         "invalid value for `pub_date`: yesterday"},
        {"date without offset", R"({"version":"1.0.0","pub_date":"2026-12-19T03:10:59","url":"https://h/t","signature":"T"})",
         "invalid value for `pub_date`: 2026-12-19T03:10:59"},
        {"date with a blank", R"({"version":"1.0.0","pub_date":"2026-12-19 03:10:59Z","url":"https://h/t","signature":"T"})",
         "invalid value for `pub_date`: 2026-12-19 03:10:59Z"},
        {"no such day", R"({"version":"1.0.0","pub_date":"2025-02-29T00:00:00Z","url":"https://h/t","signature":"T"})",
         "invalid value for `pub_date`: 2025-02-29T00:00:00Z"},
        {"date not text", R"({"version":"1.0.0","pub_date":20261219,"url":"https://h/t","signature":"T"})",
         "invalid type for `pub_date`: expected a string"},
        {"no url", R"({"version":"0.2.29","signature":"T"})", "the `url` field was not set on the updater response"},
        {"no signature", R"({"version":"0.2.29","url":"https://h/t"})",
         "the `signature` field was not set on the updater response"},
        {"relative url", R"({"version":"0.2.29","url":"setup.exe","signature":"T"})", "invalid value for `url`: setup.exe"},
        {"numeric signature", R"({"version":"0.2.29","url":"https://h/t","signature":1})",
         "invalid type for `signature`: expected a string"},
        {"platforms not an object", R"({"version":"0.2.29","platforms":[]})", "invalid type for `platforms`: expected an object"},
        {"member not an object", R"({"version":"0.2.29","platforms":{"windows-x86_64":"https://h/t"}})",
         "invalid type for `platforms.windows-x86_64`: expected an object"},
        {"any member without url spoils the manifest",
         R"({"version":"0.2.29","platforms":{"windows-x86_64-nsis":)" + file("https://h/nsis", "N") +
             R"(,"linux-x86_64":{"signature":"L"}}})",
         "the `url` field was not set for the platform `linux-x86_64`"},
        {"member without signature", R"({"version":"0.2.29","platforms":{"windows-x86_64":{"url":"https://h/t"}}})",
         "the `signature` field was not set for the platform `windows-x86_64`"},
        {"member url not text", R"({"version":"0.2.29","platforms":{"windows-x86_64":{"url":1,"signature":"S"}}})",
         "invalid type for `platforms.windows-x86_64.url`: expected a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manifest = read_manifest(c.body);
        Result<ReleaseFile> chosen = manifest ? release_for(*manifest, kKeys) : Result<ReleaseFile>(fail(manifest.error()));
        if (!c.error.empty()) {
            ASSERT_FALSE(chosen.ok());
            if (c.error.back() == ' ') {
                EXPECT_EQ(chosen.error().rfind(c.error, 0), 0u) << chosen.error();
                EXPECT_GT(chosen.error().size(), c.error.size());
            } else {
                EXPECT_EQ(chosen.error(), c.error);
            }
            continue;
        }
        ASSERT_TRUE(chosen.ok()) << chosen.error();
        EXPECT_EQ(to_string(manifest->version), c.version);
        EXPECT_EQ(manifest->notes, c.notes);
        EXPECT_EQ(chosen->url, c.url);
        EXPECT_EQ(chosen->signature, c.signature);
    }
}

}  // namespace
}  // namespace turnpost
