// download_car against a local HTTPS server and a temporary game folder.
#include <chrono>

#include "downloads/car_download.hpp"
#include "fixture.hpp"

namespace turnpost::testing_downloads {
namespace {

using namespace std::chrono_literals;

class CarDownload : public DownloadTest {
protected:
    fs::path cars() const { return game_ / "series" / "cup" / "cars"; }

    // Gives a request that passes the checks on url and mod; a test then changes single fields.
    // The token stays unset here, so a request carries one only where the test assigns it.
    downloads::CarDownload car(const std::string& file, const std::string& sha, const std::string& path = "/cars/x") {
        downloads::CarDownload c;
        c.game_dir = game_.string();
        c.mod_name = "cup";
        c.url = server_.url(path);
        c.file = file;
        c.sha256 = sha;
        return c;
    }

    Status run(const downloads::CarDownload& c) { return downloads::download_car(runtime_, api(), c, progress_.channel()); }
};

TEST_F(CarDownload, RefusesBeforeTouchingDiskOrNetworkInTheOrderUrlFileExtensionMod) {
    const std::string host = server_.host();
    struct Case {
        std::string url, file, mod, text;
    };
    const std::string good = "https://" + host + "/cars/x";
    const Case cases[] = {
        {"HTTPS://" + host + "/cars/x", "a.car", "cup", "Downloads only come from " + host},
        {"http://" + host + "/cars/x", "a.car", "cup", "Downloads only come from " + host},
        {"https://" + host, "a.car", "cup", "Downloads only come from " + host},
        {"https://" + host + "0/cars/x", "a.car", "cup", "Downloads only come from " + host},
        {"https://" + host + ".evil.example/x", "a.car", "cup", "Downloads only come from " + host},
        {"ftp://x", "..\\x.txt", "a/b", "Downloads only come from " + host},
        {good, "..\\x.car", "a/b", "Not allowed as a name: ..\\x.car"},
        {good, "car12.car.bak", "a/b", "Only .car files"},
        {good, "car12", "cup", "Only .car files"},
        {good, ".car", "..", "Not allowed as a name: .."},
        {good, "a.car", "a/b", "Not allowed as a name: a/b"},
    };
    for (const auto& c : cases) {
        auto request = car(c.file, "00");
        request.url = c.url;
        request.mod_name = c.mod;
        EXPECT_EQ(run(request).error(), c.text) << c.url << " " << c.file;
    }
    EXPECT_TRUE(tree(game_).empty());
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(progress_.records.empty());
}

TEST_F(CarDownload, VerifiedFileReplacesTheOldOneAndProgressFollowsEveryChunk) {
    std::string body = pattern(10000);
    struct Case {
        std::string path;
        bool chunked;
        bool send_length;
    };
    // The end of the body is known from its length, from the chunked encoding or from the closing
    // of the connection; only the first announces a size up front.
    const Case cases[] = {
        {"/fixed", false, true},
        {"/chunked", true, true},
        {"/close-delimited", false, false},
    };
    write_file(cars() / "Car12.CAR", "old bytes");
    for (const auto& c : cases) {
        test::Reply reply = test::Reply::ok(body);
        reply.chunked = c.chunked;
        reply.send_length = c.send_length;
        reply.chunk_size = 1000;
        reply.delay = 2ms;
        server_.route(c.path, reply);
        progress_.records.clear();
        // Upper-case hexadecimal matches too.
        std::string sha = sha256_hex(body);
        for (char& ch : sha) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        Status s = run(car("Car12.CAR", sha, c.path));
        ASSERT_TRUE(s.ok()) << c.path << ": " << s.error();
        EXPECT_EQ(read_file(cars() / "Car12.CAR"), body);
        EXPECT_EQ(tree(cars()), std::set<std::string>{"Car12.CAR"});
        ASSERT_FALSE(progress_.records.empty());
        std::uint64_t last = 0;
        for (const auto& p : progress_.records) {
            EXPECT_GT(p.done, last) << "one record per written chunk, counting it";
            last = p.done;
            if (c.send_length && !c.chunked) {
                EXPECT_EQ(p.total, body.size()) << "the announced length";
            } else {
                EXPECT_EQ(p.total, p.done) << "no length announced";
            }
        }
        EXPECT_EQ(last, body.size());
    }
}

TEST_F(CarDownload, EachMessageFollowsItsChunkIntoThePartFileWhileTheOldCarStays) {
    std::string body = pattern(6000);
    test::Reply reply = test::Reply::ok(body);
    reply.chunk_size = 1000;
    reply.delay = 2ms;
    server_.route("/cars/x", reply);
    write_file(cars() / "Car12.CAR", "old bytes");
    std::vector<std::uint64_t> done;
    // This callback looks at the disk in the middle of the download. For done to equal the size of
    // the part file, the chunk has to reach the file before the message is sent, with nothing held
    // back in a buffer.
    Channel watch(1, [&](std::uint64_t, const Json& message) {
        done.push_back(message.at("done").get<std::uint64_t>());
        EXPECT_EQ(fs::file_size(cars() / "Car12.CAR.part"), done.back()) << "sent once the chunk is written";
        EXPECT_EQ(read_file(cars() / "Car12.CAR"), "old bytes") << "the car is replaced only at the end";
    });
    ASSERT_TRUE(downloads::download_car(runtime_, api(), car("Car12.CAR", sha256_hex(body)), watch).ok());
    // Without a message the checks in the callback would not have run at all, and the test would
    // prove nothing about the order.
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), body.size());
    EXPECT_EQ(read_file(cars() / "Car12.CAR"), body);
    EXPECT_FALSE(fs::exists(cars() / "Car12.CAR.part"));
}

TEST_F(CarDownload, MismatchDeletesTheTemporaryFileAndKeepsTheOldCar) {
    std::string body = pattern(3000);
    server_.route("/cars/x", test::Reply::ok(body));
    write_file(cars() / "a.car", "old");
    // A digest of other bytes, one that is a digit short at 63, 64 characters that are not
    // hexadecimal and an empty one all count as a mismatch; a malformed digest has no message of
    // its own.
    for (std::string sha : {sha256_hex("other"), sha256_hex(body).substr(1), std::string(64, 'z'), std::string()}) {
        progress_.records.clear();
        EXPECT_EQ(run(car("a.car", sha)).error(), "a.car didn't match the league's copy; deleted it");
        EXPECT_EQ(read_file(cars() / "a.car"), "old");
        EXPECT_EQ(tree(cars()), std::set<std::string>{"a.car"});
        EXPECT_FALSE(progress_.records.empty()) << "the file was downloaded in full first";
    }
}

TEST_F(CarDownload, StatusFailuresCreateNoTemporaryFile) {
    struct Case {
        int status;
        std::optional<std::string> reason;
        std::string shown;
    };
    // An empty reason is filled in with the standard phrase of the status code, while a reason
    // such as No Entry is shown unchanged.
    const Case cases[] = {
        {404, std::nullopt, "HTTP status client error (404 Not Found)"},
        {404, "", "HTTP status client error (404 Not Found)"},
        {403, "No Entry", "HTTP status client error (403 No Entry)"},
        {500, std::nullopt, "HTTP status server error (500 Internal Server Error)"},
        {500, "", "HTTP status server error (500 Internal Server Error)"},
    };
    write_file(cars() / "a.car", "old");
    for (const auto& c : cases) {
        server_.route("/cars/x", test::Reply::status_only(c.status, c.reason));
        // The digest is that of zero bytes: if an empty error reply were taken for the file, it
        // would match and replace the old car.
        EXPECT_EQ(run(car("a.car", sha256_hex(""))).error(), c.shown + " for url (" + server_.url("/cars/x") + ")");
        EXPECT_EQ(tree(cars()), std::set<std::string>{"a.car"});
    }
    EXPECT_TRUE(progress_.records.empty());
}

TEST_F(CarDownload, CutBodyLeavesTheTemporaryFileWhichTheNextAttemptEmpties) {
    std::string body = pattern(8000);
    test::Reply cut = test::Reply::ok(body);
    cut.chunk_size = 1000;
    // The reply breaks off after 3000 of its 8000 bytes, and unlike a mismatch this leaves
    // a.car.part behind with what had arrived.
    cut.cut_after = 3000;
    server_.route("/cars/x", cut);
    write_file(cars() / "a.car", "old");
    EXPECT_EQ(run(car("a.car", sha256_hex(body))).error(),
              "request or response body error for url (" + server_.url("/cars/x") + ")");
    EXPECT_EQ(read_file(cars() / "a.car"), "old");
    EXPECT_EQ(read_file(cars() / "a.car.part"), body.substr(0, 3000));

    // Four bytes are fewer than the 3000 left over, so a second attempt that appended, or wrote
    // over the start without emptying the file, would show in the contents.
    std::string small = "tiny";
    server_.route("/cars/x", test::Reply::ok(small));
    ASSERT_TRUE(run(car("a.car", sha256_hex(small))).ok());
    EXPECT_EQ(read_file(cars() / "a.car"), small);
    EXPECT_EQ(tree(cars()), std::set<std::string>{"a.car"});
}

TEST_F(CarDownload, EmptyBodyMakesAnEmptyCarAndNoProgress) {
    // No chunk arrives, so no record is sent, yet the file still has to be created and put in
    // place.
    server_.route("/cars/x", test::Reply::ok(""));
    ASSERT_TRUE(run(car("e.car", sha256_hex(""))).ok());
    EXPECT_TRUE(fs::is_regular_file(cars() / "e.car"));
    EXPECT_EQ(fs::file_size(cars() / "e.car"), 0u);
    EXPECT_TRUE(progress_.records.empty());
}

TEST_F(CarDownload, TokenIsSentOnlyWhenGivenAndNeverCarriedToAnotherHost) {
    server_.route("/cars/x", test::Reply::ok("car"));
    // The name localhost leads back to the same server but differs from the host of the first
    // request, so the redirected request is recorded and still counts as going to another host.
    server_.route("/cars/away", test::Reply::redirect(302, server_.url_on("localhost", "/cars/x")));
    auto with = car("a.car", sha256_hex("car"));
    with.token = "tok123";
    ASSERT_TRUE(run(with).ok());
    ASSERT_TRUE(run(car("b.car", sha256_hex("car"))).ok());
    with.url = server_.url("/cars/away");
    ASSERT_TRUE(run(with).ok()) << "a redirect to another host is followed";
    auto seen = server_.requests();
    ASSERT_EQ(seen.size(), 4u);
    // The three runs make four requests: with a token, without one, then the redirect with the
    // token and its target without it.
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok123");
    EXPECT_FALSE(seen[1].header("Authorization"));
    EXPECT_EQ(seen[2].header("Authorization"), "Bearer tok123");
    EXPECT_FALSE(seen[3].header("Authorization"));

    auto injected = car("c.car", sha256_hex("car"));
    // A line break inside the token would start a second header. Building the request fails, so
    // the count stays at 4 and no temporary file appears.
    injected.token = "tok\r\nX-Evil: 1";
    EXPECT_EQ(run(injected).error(), "builder error");
    EXPECT_EQ(server_.requests().size(), 4u);
    EXPECT_FALSE(fs::exists(cars() / "c.car.part"));
}

TEST_F(CarDownload, ConnectionFailuresAnswerTheClientsText) {
    // An untrusted certificate: the client trusts only the public roots here.
    downloads::Source untrusted = api();
    untrusted.extra_ca_file.clear();
    server_.route("/cars/x", test::Reply::ok("car"));
    auto c = car("a.car", sha256_hex("car"));
    EXPECT_EQ(downloads::download_car(runtime_, untrusted, c, progress_.channel()).error(),
              "error sending request for url (" + c.url + ")");
    // A refused port.
    downloads::Source closed = api();
    // Host and url change together, because a url on another host would be refused before any
    // connection is tried.
    closed.host = "127.0.0.1:" + std::to_string(test::refused_port());
    c.url = closed.prefix() + "cars/x";
    EXPECT_EQ(downloads::download_car(runtime_, closed, c, progress_.channel()).error(),
              "error sending request for url (" + c.url + ")");
    // The folders are made before the request is sent, so they remain after a failed connection,
    // but there is no temporary file yet.
    EXPECT_EQ(tree(game_), (std::set<std::string>{"series/", "series/cup/", "series/cup/cars/"}));
}

TEST_F(CarDownload, FileSystemFailuresAnswerTheirDisplayText) {
    // A file where the car folder should be.
    write_file(game_ / "series" / "cup", "not a folder");
    server_.route("/cars/x", test::Reply::ok("car"));
    EXPECT_EQ(run(car("a.car", sha256_hex("car"))).error(), "Not a directory (os error 20)");
    fs::remove(game_ / "series" / "cup");
    // A non-empty folder at the target name: the verified bytes stay in the temporary file.
    write_file(cars() / "a.car" / "inside", "x");
    // The system refuses to move a file onto a folder, and this happens after the digest has
    // matched.
    EXPECT_EQ(run(car("a.car", sha256_hex("car"))).error(), "Is a directory (os error 21)");
    EXPECT_EQ(read_file(cars() / "a.car.part"), "car");
    // A write that fails: the temporary file is a link to a full device.
    fs::create_symlink("/dev/full", cars() / "b.car.part");
    EXPECT_EQ(run(car("b.car", sha256_hex("car"))).error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace turnpost::testing_downloads
