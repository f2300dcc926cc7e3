// fetch_logo against a local HTTPS server standing in for the league website.
#include "downloads/logo.hpp"
#include "fixture.hpp"

namespace turnpost::testing_downloads {
namespace {

// Registers replies on a local server and checks which bytes or which error text fetch_logo
// returns for them. The address is judged before anything is sent; then the status, the content
// type and the size each have their own refusal, and transport errors carry the client's text
// behind a prefix. site() and logo() must name the same host and port, or every address would be
// refused before the reply under test is asked for.
class FetchLogo : public ::testing::Test {
protected:
    downloads::Source site() const {
        downloads::Source source;
        // The port is part of the host that addresses are compared with.
        source.host = "localhost:" + std::to_string(server_.port());
        source.extra_ca_file = test::test_pki().ca().string();
        return source;
    }
    // Uses localhost and not the server's default address, which counts as a different host here.
    std::string logo(const std::string& file) const { return server_.url_on("localhost", "/wp-content/uploads/" + file); }
    Result<std::vector<std::uint8_t>> fetch(const std::string& url) { return downloads::fetch_logo(site(), url); }
    static std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    test::HttpsServer server_;
};

TEST_F(FetchLogo, AcceptsOnlyAddressesInTheUploadFolder) {
    std::string host = site().host;
    // Each entry breaks the accepted form in one respect: folder, spelling of scheme or host,
    // another host, a parent step, a query, a fragment or a character outside the permitted set.
    // Appending 0 to the host turns port 4000 into 40000, which a bare prefix comparison of the
    // host would let through.
    const std::string refused[] = {
        "https://" + host + "/wp-content/other/a.png",
        "https://" + host + "/wp-content/uploads",
        "HTTPS://" + host + "/wp-content/uploads/a.png",
        "http://" + host + "/wp-content/uploads/a.png",
        "https://LOCALHOST:" + std::to_string(server_.port()) + "/wp-content/uploads/a.png",
        "https://" + server_.host() + "/wp-content/uploads/a.png",
        "https://" + host + "0/wp-content/uploads/a.png",
        "https://" + host + "/wp-content/uploads/../secret.png",
        "https://" + host + "/wp-content/uploads/a.png?x=1",
        "https://" + host + "/wp-content/uploads/a.png#f",
        "https://" + host + "/wp-content/uploads/a b.png",
        "https://" + host + "/wp-content/uploads/a+b.png",
        "https://" + host + "/wp-content/uploads/a&b.png",
        "https://" + host + "/wp-content/uploads/caf\xc3\xa9.png",
        "https://" + host + "/wp-content/uploads/a\r\n.png",
    };
    for (const auto& url : refused) EXPECT_EQ(fetch(url).error(), "Not a league logo") << url;
    // Checked before the accepted fetch below, and shows that a refusal happens without contacting
    // the server.
    EXPECT_TRUE(server_.requests().empty());

    // Digits, a percent escape, underscore, hyphen and tilde are permitted. The escape is sent on
    // unchanged, since the route is registered with it.
    server_.route("/wp-content/uploads/2024/05/My%20Logo_v-1~x.png", test::Reply::ok("PNG", "image/png"));
    auto got = fetch(logo("2024/05/My%20Logo_v-1~x.png"));
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(text(*got), "PNG");
    EXPECT_FALSE(server_.requests().at(0).header("Authorization"));
}

TEST_F(FetchLogo, ChecksStatusAndContentType) {
    struct Case {
        test::Reply reply;
        std::string answer;  // the bytes, or the error text
        bool ok;
    };
    test::Reply none = test::Reply::ok("x");
    none.headers.clear();
    // With two content types the first one counts, so the HTML type added after it does no harm.
    test::Reply two = test::Reply::ok("x", "image/png");
    two.headers.emplace_back("content-type", "text/html");
    // Starts like an image type but holds a control character, which makes the whole value
    // unusable.
    test::Reply control = test::Reply::ok("x", "image/png\x01");
    // The type must begin with "image/" in lower case; parameters may follow. Error texts use the
    // standard phrase and drop the server's, so "Gone Fishing" becomes "Not Found". Any success
    // code will do, as 299 shows, while a 302 without a Location is a failure.
    const Case cases[] = {
        {test::Reply::ok("svg", "image/svg+xml"), "svg", true},
        {test::Reply::ok("png", "image/png; q=1"), "png", true},
        {test::Reply::ok("", "image/gif"), "", true},
        {two, "x", true},
        {test::Reply::ok("x", "Image/PNG"), "The league logo isn't an image", false},
        {test::Reply::ok("<html>", "text/html"), "The league logo isn't an image", false},
        {test::Reply::ok("x", "image"), "The league logo isn't an image", false},
        {none, "The league logo isn't an image", false},
        {control, "The league logo isn't an image", false},
        {test::Reply::status_only(404, "Gone Fishing"), "Couldn't get the league logo (404 Not Found)", false},
        {test::Reply::status_only(500, ""), "Couldn't get the league logo (500 Internal Server Error)", false},
        {test::Reply::status_only(299, ""), "", true},
        {test::Reply::status_only(304), "Couldn't get the league logo (304 Not Modified)", false},
        {test::Reply::status_only(302), "Couldn't get the league logo (302 Found)", false},
        {test::Reply::status_only(499), "Couldn't get the league logo (499 <unknown status code>)", false},
    };
    int i = 0;
    // A copy, because the 299 case is changed before it is registered.
    for (auto c : cases) {
        // status_only sets no image type, so one is added here; otherwise this case would fail on
        // its type and say nothing about the code.
        if (c.reply.status == 299) {
            c.reply.headers = {{"Content-Type", "image/png"}};
            c.reply.body.clear();
        }
        std::string file = "l" + std::to_string(i++) + ".png";
        server_.route("/wp-content/uploads/" + file, c.reply);
        auto got = fetch(logo(file));
        if (c.ok) {
            ASSERT_TRUE(got.ok()) << file << ": " << got.error();
            EXPECT_EQ(text(*got), c.answer);
        } else {
            EXPECT_EQ(got.error(), c.answer) << file;
        }
    }
}

TEST_F(FetchLogo, TenMebibytesAtMost) {
    const std::size_t limit = 10 * 1024 * 1024;
    std::string exact = pattern(limit);
    test::Reply fits = test::Reply::ok(exact, "image/png");
    // Chunked replies announce no length, so the limit has to be applied to the bytes as they
    // arrive.
    fits.chunked = true;
    fits.chunk_size = 64 * 1024;
    server_.route("/wp-content/uploads/exact.png", fits);
    auto got = fetch(logo("exact.png"));
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->size(), limit);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of ten mebibytes.
    EXPECT_TRUE(text(*got) == exact);

    // A single byte over the limit is enough to be refused.
    test::Reply over = test::Reply::ok(exact + "!", "image/png");
    over.chunked = true;
    over.chunk_size = 64 * 1024;
    server_.route("/wp-content/uploads/over.png", over);
    EXPECT_EQ(fetch(logo("over.png")).error(), "The league logo is too big");
}

TEST_F(FetchLogo, TransportFailuresCarryTheClientsText) {
    test::Reply cut = test::Reply::ok(pattern(5000), "image/png");
    cut.chunk_size = 1000;
    // 2000 of 5000 bytes arrive, and the result is an error, not a partial logo.
    cut.cut_after = 2000;
    server_.route("/wp-content/uploads/cut.png", cut);
    EXPECT_EQ(fetch(logo("cut.png")).error(),
              "Couldn't get the league logo: request or response body error for url (" + logo("cut.png") + ")");
    downloads::Source untrusted = site();
    // Without the authority the connection fails before a reply is read, so reusing the cut route
    // makes no difference.
    untrusted.extra_ca_file.clear();
    EXPECT_EQ(downloads::fetch_logo(untrusted, logo("cut.png")).error(),
              "Couldn't get the league logo: error sending request for url (" + logo("cut.png") + ")");
}

}  // namespace
}  // namespace turnpost::testing_downloads
