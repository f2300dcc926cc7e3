// The shared HTTPS client against a local HTTPS server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/http.hpp"
#include "support/https_server.hpp"

namespace turnpost {
namespace {

using namespace std::chrono_literals;
using net::Flow;

// Runs net::get against a local HTTPS server and compares what the caller receives with what the
// server was told to send. A test registers a Reply under a path first, then calls fetch, which
// gathers the status, the head and the body pieces into one Fetched. Where the point is what went
// out, the test reads server.requests(), which also shows that a refused request was never sent.
// Requests from request_for trust the test authority; tests about trust build or alter their own.
// Error texts are compared literally, because callers pass them on.
struct Fetched {
    Status status;
    // Stays empty when the head handler never ran, which tells a failure before any answer from
    // one in the middle of the body.
    std::optional<net::Head> head;
    // Kept as separate pieces so that tests can count the calls of the body handler; body() joins
    // them in order of arrival.
    std::vector<std::string> chunks;
    std::string body() const {
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }
};

net::Request request_for(const std::string& url) {
    net::Request request;
    request.url = url;
    // Without this authority the server's certificate is refused and the request ends in a sending
    // error.
    request.extra_ca_file = test::test_pki().ca().string();
    return request;
}

Fetched fetch(const net::Request& request) {
    Fetched out;
    // Both handlers write into out through references, so this relies on net::get making its last
    // handler call before it returns.
    out.status = net::get(
        request,
        [&](const net::Head& head) {
            // Also guards redirects: for a 302 that leads to a 200, only the final answer may
            // reach this handler, or the second call fails here.
            EXPECT_FALSE(out.head) << "the head handler runs once";
            out.head = head;
            return Flow::go_on;
        },
        [&](std::span<const std::uint8_t> chunk) {
            EXPECT_TRUE(out.head) << "the head comes before the body";
            // Copies the bytes, since the span is only a view of them, and passes the size so that
            // zero bytes in the body survive.
            out.chunks.emplace_back(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return Flow::go_on;
        });
    return out;
}

Fetched fetch(const std::string& url) { return fetch(request_for(url)); }

// Makes bytes that depend only on their index: 7, 38, 69 and so on, repeating after 251. That
// period divides none of the piece sizes used here, so lost or swapped pieces change the result. A
// shorter pattern is also a prefix of a longer one.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + 7) % 251);
    return s;
}

TEST(HttpClient, StreamsFixedLengthAndChunkedBodiesPieceByPiece) {
    test::HttpsServer server;
    std::string body = pattern(100000);
    struct Case {
        std::string name;
        bool chunked;
        bool send_length;
        // The length the head should report, or nothing when the reply's framing does not announce
        // one.
        std::optional<std::uint64_t> announced;
    };
    // The chunked case asks for a length as well and still expects none, so chunking wins over
    // send_length. In the last case only the end of the connection marks the end of the body.
    const Case cases[] = {
        {"/fixed", false, true, body.size()},
        {"/chunked", true, true, std::nullopt},
        {"/close-delimited", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        test::Reply reply = test::Reply::ok(body, "image/png; q=1");
        reply.chunked = c.chunked;
        reply.send_length = c.send_length;
        // 100000 bytes in steps of 997 make 101 pieces. The check below asks for more than 10,
        // which leaves room for pieces that arrive merged.
        reply.chunk_size = 997;
        reply.delay = 1ms;
        server.route(c.name, reply);
        Fetched got = fetch(server.url(c.name));
        ASSERT_TRUE(got.status.ok()) << c.name << ": " << got.status.error();
        // Must be an ASSERT, because the lines below dereference the head.
        ASSERT_TRUE(got.head);
        EXPECT_EQ(got.head->status, 200);
        EXPECT_EQ(got.head->reason, "OK");
        EXPECT_EQ(got.head->content_length, c.announced) << c.name;
        EXPECT_EQ(got.head->content_type, "image/png; q=1");
        EXPECT_EQ(got.head->url, server.url(c.name));
        EXPECT_EQ(got.body(), body) << c.name;
        EXPECT_GT(got.chunks.size(), 10u) << c.name << ": the body arrives in pieces";
    }
}

TEST(HttpClient, EmptyBodyGivesTheHeadAndNoChunk) {
    test::HttpsServer server;
    server.route("/empty", test::Reply::ok(""));
    Fetched got = fetch(server.url("/empty"));
    ASSERT_TRUE(got.status.ok()) << got.status.error();
    ASSERT_TRUE(got.head);
    // A length of zero is announced, which differs from no length at all.
    EXPECT_EQ(got.head->content_length, 0u);
    // fetch stores a string for each call, even for an empty span, so this proves that the body
    // handler was not called.
    EXPECT_TRUE(got.chunks.empty());
}

TEST(HttpClient, SendsBearerTokenAndHeadersAndNoContentDecoding) {
    test::HttpsServer server;
    server.route("/t", test::Reply::ok("x"));
    net::Request request = request_for(server.url("/t"));
    request.bearer_token = "abc.DEF-123";
    request.headers.emplace_back("Accept", "application/json");
    ASSERT_TRUE(fetch(request).status.ok());
    // The same request goes out again without a token, to show that the first one leaves nothing
    // behind in the shared client.
    request.bearer_token.reset();
    ASSERT_TRUE(fetch(request).status.ok());
    // The server lists requests in order of arrival: index 0 had the token, index 1 did not.
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer abc.DEF-123");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_FALSE(seen[0].header("Accept-Encoding")) << "the bytes on the wire are the bytes hashed";
    EXPECT_FALSE(seen[1].header("Authorization"));
}

TEST(HttpClient, RefusesHeaderValuesThatCouldInjectHeaders) {
    test::HttpsServer server;
    server.route("/t", test::Reply::ok("x"));
    // Covers a full line break, a lone line feed at the end, a zero byte, the delete character and
    // bytes outside ASCII. The zero byte needs the explicit length 3, or the string would end
    // after the first letter.
    const std::string bad_tokens[] = {"abc\r\nX-Evil: 1", "abc\n", std::string("a\0b", 3), "a\x7f", "caf\xc3\xa9"};
    for (const auto& token : bad_tokens) {
        net::Request request = request_for(server.url("/t"));
        request.bearer_token = token;
        Fetched got = fetch(request);
        // The whole text, with no address after it. A missing head shows that no answer was read.
        EXPECT_EQ(got.status.error(), "builder error");
        EXPECT_FALSE(got.head);
    }
    net::Request header = request_for(server.url("/t"));
    header.headers.emplace_back("X-A", "1\r\nX-Evil: 2");
    EXPECT_EQ(fetch(header).status.error(), "builder error");
    net::Request name = request_for(server.url("/t"));
    // Here the value is fine and the name is at fault, as a space and a colon cannot be part of a
    // header name.
    name.headers.emplace_back("X A:", "1");
    EXPECT_EQ(fetch(name).status.error(), "builder error");
    // Has to stand before the tab request below, which does reach the server.
    EXPECT_TRUE(server.requests().empty()) << "nothing reached the server";
    // A tab is the one control character tried here that a header value may hold.
    net::Request tab = request_for(server.url("/t"));
    tab.bearer_token = "a\tb";
    EXPECT_TRUE(fetch(tab).status.ok());
}

TEST(HttpClient, ReportsStatusWithTheServersOrTheStandardPhrase) {
    test::HttpsServer server;
    struct Case {
        int status;
        std::optional<std::string> reason;
        std::string text;
    };
    // The server's own phrase wins when it sends one; an empty or absent phrase falls back to the
    // standard one, and a code without a standard phrase gets a fixed placeholder. The wording
    // follows the hundreds: 499 is a client error, 599 a server error.
    const Case cases[] = {
        {404, "Not Found", "HTTP status client error (404 Not Found)"},
        {404, "", "HTTP status client error (404 Not Found)"},
        {404, "Nothing Here", "HTTP status client error (404 Nothing Here)"},
        {500, std::nullopt, "HTTP status server error (500 Internal Server Error)"},
        {500, "", "HTTP status server error (500 Internal Server Error)"},
        {503, "Down For Repairs", "HTTP status server error (503 Down For Repairs)"},
        {499, "", "HTTP status client error (499 <unknown status code>)"},
        {599, "Odd", "HTTP status server error (599 Odd)"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A path of its own for each case keeps the replies apart and shows up in the expected
        // text: the third case ends in "(404 Nothing Here) for url (...)" with /s2 in the address.
        std::string path = "/s" + std::to_string(i++);
        server.route(path, test::Reply::status_only(c.status, c.reason));
        Fetched got = fetch(server.url(path));
        ASSERT_TRUE(got.status.ok()) << "a status is the caller's business";
        ASSERT_TRUE(got.head);
        EXPECT_EQ(got.head->status, c.status);
        EXPECT_EQ(net::status_error_text(*got.head), c.text + " for url (" + server.url(path) + ")");
    }
    // standard_status knows only the number, while status_display takes the server's phrase too
    // and falls back when it is empty.
    EXPECT_EQ(net::standard_status(404), "404 Not Found");
    EXPECT_EQ(net::standard_status(299), "299 <unknown status code>");
    EXPECT_EQ(net::status_display(200, ""), "200 OK");
}

TEST(HttpClient, HandlersCanStopTheTransfer) {
    test::HttpsServer server;
    test::Reply slow = test::Reply::ok(pattern(50000));
    // 50000 bytes in steps of 1000 make 50 pieces, so plenty is still to come when the handler
    // stops at the third.
    slow.chunk_size = 1000;
    slow.delay = 5ms;
    server.route("/slow", slow);
    int chunks = 0;
    // Stopping is a success, not an error. A count of exactly 3 afterwards shows that no further
    // call follows the stop.
    Status s = net::get(
        request_for(server.url("/slow")), [](const net::Head&) { return Flow::go_on; },
        [&](std::span<const std::uint8_t>) { return ++chunks == 3 ? Flow::stop : Flow::go_on; });
    EXPECT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(chunks, 3);
    bool body = false;
    // Stopping at the head must skip the body handler entirely, so the flag stays false.
    s = net::get(
        request_for(server.url("/slow")), [](const net::Head&) { return Flow::stop; },
        [&](std::span<const std::uint8_t>) {
            body = true;
            return Flow::go_on;
        });
    EXPECT_TRUE(s.ok()) << s.error();
    EXPECT_FALSE(body);
}

TEST(HttpClient, CutBodiesAreBodyErrors) {
    test::HttpsServer server;
    // The two framings notice the cut differently, by too few bytes or by a missing last chunk,
    // yet must give the same text.
    for (bool chunked : {false, true}) {
        test::Reply cut = test::Reply::ok(pattern(20000));
        cut.chunked = chunked;
        cut.chunk_size = 1000;
        cut.cut_after = 5000;
        std::string path = chunked ? "/cut-chunked" : "/cut-fixed";
        server.route(path, cut);
        Fetched got = fetch(server.url(path));
        EXPECT_EQ(got.status.error(), "request or response body error for url (" + server.url(path) + ")");
        EXPECT_TRUE(got.head);
        // What arrived before the cut is still delivered, so a caller must not take received bytes
        // for a complete body until the status is ok.
        EXPECT_EQ(got.body(), pattern(5000));
    }
    // A connection dropped before any answer is a sending failure.
    test::Reply dropped;
    dropped.drop = true;
    server.route("/dropped", dropped);
    Fetched got = fetch(server.url("/dropped"));
    EXPECT_EQ(got.status.error(), "error sending request for url (" + server.url("/dropped") + ")");
    EXPECT_FALSE(got.head);
}

TEST(HttpClient, FollowsRedirectsWithoutCarryingTheTokenToAnotherHost) {
    test::HttpsServer server;
    server.route("/final", test::Reply::ok("landed"));
    // A relative Location, which the client has to resolve against the address it asked.
    server.route("/same", test::Reply::redirect(302, "/final"));
    // Leads back to the same server under another host name, so the host decides about the token,
    // not the machine reached.
    server.route("/other", test::Reply::redirect(307, server.url_on("localhost", "/final")));
    net::Request request = request_for(server.url("/same"));
    request.bearer_token = "secret";
    Fetched got = fetch(request);
    ASSERT_TRUE(got.status.ok()) << got.status.error();
    EXPECT_EQ(got.body(), "landed");
    EXPECT_EQ(got.head->url, server.url("/final"));
    request.url = server.url("/other");
    got = fetch(request);
    ASSERT_TRUE(got.status.ok()) << got.status.error();
    EXPECT_EQ(got.body(), "landed");
    auto seen = server.requests();
    // Each fetch makes two requests: /same, /final, /other, /final. The redirected ones are at
    // index 1 and 3.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer secret") << "same host keeps the token";
    EXPECT_EQ(seen[3].header("Host"), "localhost:" + std::to_string(server.port()));
    EXPECT_FALSE(seen[3].header("Authorization")) << "another host never sees the token";

    // The same host on another port is another server too.
    test::HttpsServer other;
    other.route("/final", test::Reply::ok("over there"));
    server.route("/port", test::Reply::redirect(302, other.url("/final")));
    request.url = server.url("/port");
    got = fetch(request);
    ASSERT_TRUE(got.status.ok()) << got.status.error();
    EXPECT_EQ(got.body(), "over there");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].header("Authorization")) << "another port never sees the token";
}

TEST(HttpClient, RedirectFailures) {
    test::HttpsServer server;
    // /r0 to /r11 each lead one step on and /r12 ends the chain, so starting at /r2 takes ten
    // redirects and starting at /r1 takes eleven.
    for (int i = 0; i < 12; ++i) {
        server.route("/r" + std::to_string(i), test::Reply::redirect(302, "/r" + std::to_string(i + 1)));
    }
    server.route("/r12", test::Reply::ok("end"));
    Fetched ten = fetch(server.url("/r2"));
    EXPECT_TRUE(ten.status.ok()) << "ten redirects are followed: " << ten.status.error();
    EXPECT_EQ(ten.body(), "end");
    Fetched eleven = fetch(server.url("/r1"));
    // A search backwards from position 0 can only match at the start, so this compares the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(eleven.status.error().rfind("error following redirect for url (", 0), 0u) << eleven.status.error();
    // A redirect from HTTPS down to plain HTTP is refused, and the head of the redirect answer is
    // not handed out either.
    server.route("/plain", test::Reply::redirect(301, "http://127.0.0.1:" + std::to_string(server.port()) + "/x"));
    Fetched plain = fetch(server.url("/plain"));
    EXPECT_EQ(plain.status.error().rfind("error following redirect", 0), 0u) << plain.status.error();
    EXPECT_FALSE(plain.head);
    // A redirect answer without a Location is an ordinary final answer.
    server.route("/bare", test::Reply::status_only(302));
    Fetched bare = fetch(server.url("/bare"));
    ASSERT_TRUE(bare.status.ok());
    EXPECT_EQ(bare.head->status, 302);
}

TEST(HttpClient, ConnectionAndTrustFailuresAreSendingErrors) {
    test::HttpsServer server;
    server.route("/a", test::Reply::ok("x"));
    // Without the test authority the server's certificate is not trusted, whichever roots are used.
    for (net::Trust trust : {net::Trust::public_roots, net::Trust::system_store}) {
        // Built by hand instead of with request_for, which would add the test authority.
        net::Request untrusted;
        untrusted.url = server.url("/a");
        untrusted.trust = trust;
        Fetched got = fetch(untrusted);
        EXPECT_EQ(got.status.error(), "error sending request for url (" + server.url("/a") + ")");
        EXPECT_FALSE(got.head);
    }
    // Another authority's file does not help either.
    test::Pki other = test::make_pki(std::filesystem::path(TURNPOST_BINARY_DIR) / "test-pki-other");
    net::Request wrong = request_for(server.url("/a"));
    // A well-formed authority file that did not sign this server's certificate.
    wrong.extra_ca_file = other.ca().string();
    EXPECT_EQ(fetch(wrong).status.error(), "error sending request for url (" + server.url("/a") + ")");
    // The system store with the extra file trusts the server.
    net::Request system = request_for(server.url("/a"));
    system.trust = net::Trust::system_store;
    EXPECT_TRUE(fetch(system).status.ok());

    // A refused connection reads just like a failed trust check, so callers cannot tell them apart
    // by the text.
    std::string refused = "https://127.0.0.1:" + std::to_string(test::refused_port()) + "/a";
    EXPECT_EQ(fetch(refused).status.error(), "error sending request for url (" + refused + ")");
}

TEST(HttpClient, MalformedUrlsAreBuilderErrors) {
    for (std::string url : {"", "https://127.0.0.1/a\r\nb", "not a url at all", "ftp://127.0.0.1/x"}) {
        Fetched got = fetch(url);
        // Only the start is compared, as the text may go on with the reason.
        EXPECT_EQ(got.status.error().rfind("builder error", 0), 0u) << url << ": " << got.status.error();
    }
}

}  // namespace
}  // namespace turnpost
