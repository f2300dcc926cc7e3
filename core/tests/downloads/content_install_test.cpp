// install_content end to end: a local HTTPS server, a temporary game folder, real archives.
#include <chrono>

#include "downloads/content_install.hpp"
#include "fixture.hpp"
#include "zip_builder.hpp"

namespace turnpost::testing_downloads {
namespace {

using namespace std::chrono_literals;

class ContentInstall : public DownloadTest {
protected:
    // Without a plain file NR2003.exe in it the game folder is refused, so each test starts with
    // one.
    ContentInstall() { write_file(game_ / "NR2003.exe", "MZ"); }

    downloads::ContentInstall content(const std::string& kind, const std::string& name, const std::string& sha) {
        downloads::ContentInstall c;
        c.game_dir = game_.string();
        c.kind = kind;
        c.name = name;
        c.sha256 = sha;
        c.token = "tok";
        return c;
    }

    Status run(const downloads::ContentInstall& c) {
        return downloads::install_content(runtime_, api(), c, progress_.channel());
    }

    // Serves `archive` for the content request of kind/name, in small pieces.
    void serve(const std::string& kind, const std::string& name, const std::string& archive, bool chunked = false) {
        test::Reply reply = test::Reply::ok(archive, "application/zip");
        reply.chunk_size = 700;
        reply.chunked = chunked;
        // The route carries the query, with the name encoded by the same function that is being
        // tested; the test of encode_query_value compares its results with fixed strings, so a
        // wrong encoding would still be noticed there.
        server_.route("/api/v1/content/" + kind + "?name=" + downloads::encode_query_value(name), reply);
    }
};

TEST_F(ContentInstall, EncodesQueryValuesByteByByte) {
    // Letters, digits, underscore, hyphen and full stop stay as they are; the other bytes here
    // become % and two upper-case digits. A space gives %20 and not +, ~ is encoded as well, and
    // the accented letter, two bytes in UTF-8, gives two groups.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Cup_Series-2.0", "Cup_Series-2.0"},
        {"My Mod (A)", "My%20Mod%20%28A%29"},
        {"a~b+c&d=e/f", "a%7Eb%2Bc%26d%3De%2Ff"},
        {"caf\xc3\xa9", "caf%C3%A9"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(downloads::encode_query_value(text), encoded);
}

TEST_F(ContentInstall, RefusesInTheOrderNameKindGameFolder) {
    struct Case {
        std::string kind, name;
        bool game;
        std::string text;
    };
    // Rows with two faults fix the order: nope with a..b is answered for the name, tracks without
    // a game folder for the kind. Kinds are matched exactly, so Mod and tracks are both unknown.
    const Case cases[] = {
        {"nope", "a..b", true, "Not allowed as a name: a..b"},
        {"mod", ".", true, "Not allowed as a name: ."},
        {"Mod", "Cup", true, "Unknown kind"},
        {"tracks", "Cup", false, "Unknown kind"},
        {"mod", "Cup", false, "Set your NR2003 folder in Settings first."},
    };
    for (const auto& c : cases) {
        auto request = content(c.kind, c.name, "00");
        if (!c.game) request.game_dir = (root_ / "elsewhere").string();
        EXPECT_EQ(run(request).error(), c.text) << c.kind << " " << c.name;
    }
    // A folder called NR2003.exe is no game.
    fs::create_directories(root_ / "fake" / "NR2003.exe");
    auto fake = content("mod", "Cup", "00");
    fake.game_dir = (root_ / "fake").string();
    EXPECT_EQ(run(fake).error(), "Set your NR2003 folder in Settings first.");
    EXPECT_EQ(tree(game_), std::set<std::string>{"NR2003.exe"});
    EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ContentInstall, InstallsANewModThroughTheTemporaryArchiveAndStagingFolder) {
    std::string archive = build_zip({ZipItem::file("cars/a.car", pattern(20000), 8), ZipItem::file("series.def", "def")});
    serve("mod", "My Mod (A)", archive);
    Status s = run(content("mod", "My Mod (A)", sha256_hex(archive)));
    ASSERT_TRUE(s.ok()) << s.error();
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/v1/content/mod?name=My%20Mod%20%28A%29");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(tree(game_ / "series"), (std::set<std::string>{"My Mod (A)/", "My Mod (A)/cars/", "My Mod (A)/cars/a.car",
                                                              "My Mod (A)/series.def"}));
    EXPECT_EQ(read_file(game_ / "series" / "My Mod (A)" / "cars" / "a.car"), pattern(20000));
    // The pattern hardly compresses, so the archive is close to 20000 bytes, or about 29 pieces of
    // 700. Asking for more than 3 records leaves room for pieces that the network joins.
    ASSERT_GT(progress_.records.size(), 3u);
    std::uint64_t last = 0;
    for (const auto& p : progress_.records) {
        EXPECT_GT(p.done, last);
        EXPECT_EQ(p.total, archive.size());
        last = p.done;
    }
    EXPECT_EQ(last, archive.size());
}

TEST_F(ContentInstall, StreamsIntoTheTemporaryArchiveBesideTheDestination) {
    std::string archive = build_zip({ZipItem::file("data.bin", pattern(30000))});
    serve("mod", "My Mod (A)", archive);
    const fs::path part = game_ / "series" / ".qvx-My Mod (A).zip.part";
    std::vector<std::uint64_t> done;
    // Runs during the download, so it sees the state between chunks: the archive grows beside the
    // destination while the mod's own folder does not exist yet.
    Channel watch(1, [&](std::uint64_t, const Json& message) {
        done.push_back(message.at("done").get<std::uint64_t>());
        EXPECT_EQ(fs::file_size(part), done.back()) << "sent once the chunk is written";
        EXPECT_FALSE(fs::exists(game_ / "series" / "My Mod (A)")) << "nothing at the final name yet";
    });
    // An upper-case digest matches.
    std::string sha = sha256_hex(archive);
    for (char& ch : sha) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Status s = downloads::install_content(runtime_, api(), content("mod", "My Mod (A)", sha), watch);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_GT(done.size(), 3u);
    EXPECT_EQ(done.back(), archive.size());
    EXPECT_EQ(tree(game_ / "series"), (std::set<std::string>{"My Mod (A)/", "My Mod (A)/data.bin"}));
}

TEST_F(ContentInstall, MergesATrackIntoItsExistingFolder) {
    write_file(game_ / "tracks" / "Oval" / "kept.txt", "kept");
    // track.ini is in the archive and kept.txt is not, so the first is overwritten and the second
    // survives the merge.
    write_file(game_ / "tracks" / "Oval" / "track.ini", "old");
    std::string archive = build_zip({ZipItem::file("track.ini", "new")});
    serve("track", "Oval", archive, true);
    auto request = content("track", "Oval", sha256_hex(archive));
    // Unlike download_car, which sends no header when the token is unset, this request has the
    // header even for an empty token.
    request.token = "";
    ASSERT_TRUE(run(request).ok());
    EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Bearer ") << "the header is sent even when empty";
    EXPECT_EQ(tree(game_ / "tracks"), (std::set<std::string>{"Oval/", "Oval/kept.txt", "Oval/track.ini"}));
    EXPECT_EQ(read_file(game_ / "tracks" / "Oval" / "track.ini"), "new");
    for (const auto& p : progress_.records) EXPECT_EQ(p.total, p.done) << "a chunked body announces no length";
}

TEST_F(ContentInstall, DownloadFailuresLeaveNoTemporaryArchive) {
    std::string archive = build_zip({ZipItem::file("a.txt", pattern(9000))});
    test::Reply cut = test::Reply::ok(archive);
    cut.chunk_size = 500;
    // The reply breaks off after 2000 bytes, well inside the archive. A car download keeps its
    // part file in this case, while an install removes the archive.
    cut.cut_after = 2000;
    cut.delay = 1ms;
    server_.route("/api/v1/content/mod", cut);
    EXPECT_EQ(run(content("mod", "Cup", sha256_hex(archive))).error(),
              "request or response body error for url (" + server_.url("/api/v1/content/mod?name=Cup") + ")");
    EXPECT_EQ(tree(game_ / "series"), std::set<std::string>{});

    serve("mod", "Cup", archive);
    EXPECT_EQ(run(content("mod", "Cup", sha256_hex("other"))).error(), "The download was damaged. Try again.");
    EXPECT_EQ(tree(game_ / "series"), std::set<std::string>{});

    // serve has set a route for the query name=Cup, so another name is used to reach the route
    // without a query.
    server_.route("/api/v1/content/mod", test::Reply::status_only(404, ""));
    EXPECT_EQ(run(content("mod", "Gone", sha256_hex(archive))).error(),
              "HTTP status client error (404 Not Found) for url (" + server_.url("/api/v1/content/mod?name=Gone") + ")");
    EXPECT_EQ(tree(game_ / "series"), std::set<std::string>{});
}

TEST_F(ContentInstall, FailedUnpackingRemovesArchiveAndStagingAndKeepsTheDestination) {
    write_file(game_ / "series" / "Cup" / "old.txt", "old");
    struct Case {
        std::string archive;
        std::string text;
    };
    ZipItem big = ZipItem::file("b.bin", "");
    // The entry claims 3 GiB plus one byte while holding none, so the refusal can only rest on the
    // size written in the archive and not on bytes that were unpacked.
    big.size = 0xC0000001u;
    // new.txt stands before the bad entry in two archives; had entries gone straight into Cup, it
    // would be left there.
    const Case cases[] = {
        {build_zip({ZipItem::file("new.txt", "n"), big}), "The zip unpacks to too much."},
        {build_zip({ZipItem::file("new.txt", "n"), ZipItem::file("../evil.txt", "e")}),
         "The zip has a file with an unsafe path."},
        {"not a zip", "Not a good zip: invalid Zip archive: Not a zip archive"},
    };
    for (const auto& c : cases) {
        serve("mod", "Cup", c.archive);
        // The digest is that of the bytes served, even for the text that is no zip, so the
        // download passes and the failure comes from unpacking.
        EXPECT_EQ(run(content("mod", "Cup", sha256_hex(c.archive))).error(), c.text);
        EXPECT_EQ(tree(game_ / "series"), (std::set<std::string>{"Cup/", "Cup/old.txt"}));
        // From the staging folder or from Cup, the path ../evil.txt would end up in series; from
        // series it would end up in the game folder.
        EXPECT_FALSE(fs::exists(game_ / "evil.txt"));
        EXPECT_FALSE(fs::exists(game_ / "series" / "evil.txt"));
    }
}

TEST_F(ContentInstall, LeftoversOfAnEarlierAttemptDoNotMatter) {
    // The old part file is longer than the new archive, so it has to be emptied first and not
    // appended to or partly overwritten.
    write_file(game_ / "series" / ".qvx-Cup.zip.part", pattern(100000));
    // If the staging folder were reused as it is, stale.txt would be installed with the mod.
    write_file(game_ / "series" / ".qvx-Cup.unpacking" / "stale.txt", "stale");
    std::string archive = build_zip({ZipItem::file("fresh.txt", "fresh")});
    serve("mod", "Cup", archive);
    ASSERT_TRUE(run(content("mod", "Cup", sha256_hex(archive))).ok());
    EXPECT_EQ(tree(game_ / "series"), (std::set<std::string>{"Cup/", "Cup/fresh.txt"}));
}

}  // namespace
}  // namespace turnpost::testing_downloads
