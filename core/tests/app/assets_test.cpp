/*
 * Checks how embedded files are found and unpacked: a URI path is decoded to an asset path, the
 * path is looked up in a table with fallbacks, the media type is chosen from the file name, and
 * Brotli-packed bytes are unpacked against a recorded size. The lookup tests use entries with null
 * data and zero sizes, since they look only at paths; the unpacking tests pack their own data with
 * the helper here.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "app/assets.hpp"

namespace turnpost::app {
namespace {

std::vector<unsigned char> brotli(const std::string& text) {
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<unsigned char> out(size);
    // size goes in as the capacity of out and comes back as the number of bytes written, so the
    // buffer must be cut to it afterwards.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(AssetTable, ResolvesRequestPathsByTheProtocolsRules) {
    static const EmbeddedAsset assets[] = {
        {"index.html", nullptr, 0, 0},   {"app.js", nullptr, 0, 0},       {"about.html", nullptr, 0, 0},
        {"docs/index.html", nullptr, 0, 0}, {"docs.html", nullptr, 0, 0}, {"img/logo.png", nullptr, 0, 0},
        {"guide/index.html", nullptr, 0, 0},
    };
    AssetTable table(assets);
    struct Case {
        const char* request;
        const char* served;
    } cases[] = {
        {"", "index.html"},
        {"index.html", "index.html"},
        {"app.js", "app.js"},
        {"img/logo.png", "img/logo.png"},
        {"about", "about.html"},               // path + ".html"
        {"docs", "docs.html"},                 // ".html" is tried before "/index.html"
        {"guide", "guide/index.html"},         // path + "/index.html"
        {"missing.js", "index.html"},          // a mistyped script path gets the page
        {"img/missing.png", "index.html"},
        {"APP.JS", "index.html"},              // paths match exactly
        {"about.html/", "index.html"},
    };
    for (const auto& c : cases) {
        // With index.html in the table even an unknown path finds an entry. The assert stops the
        // test before a null pointer could be used.
        const EmbeddedAsset* asset = table.resolve(c.request);
        ASSERT_NE(asset, nullptr) << c.request;
        EXPECT_EQ(asset->path, c.served) << c.request;
    }
}

TEST(AssetTable, WithoutAnIndexPageAnUnknownPathServesNothing) {
    static const EmbeddedAsset assets[] = {{"app.js", nullptr, 0, 0}};
    AssetTable table(assets);
    EXPECT_EQ(table.resolve("nope"), nullptr);
    EXPECT_EQ(table.resolve(""), nullptr);
    EXPECT_NE(table.resolve("app.js"), nullptr);
}

// An empty path is a good answer, which resolve turns into the start page; nullopt means a broken
// escape or a NUL byte. An escaped separator is decoded like the rest: /a%2Fb gives a/b.
TEST(AssetPath, DropsTheLeadingSlashAndDecodesEscapes) {
    struct Case {
        const char* uri_path;
        std::optional<std::string> path;
    } cases[] = {
        {"/", ""},
        {"", ""},
        {"/index.html", "index.html"},
        {"//index.html", "index.html"},
        {"/img/turnpost%20logo.png", "img/turnpost logo.png"},
        {"/caf%C3%A9.js", "caf\xC3\xA9.js"},
        {"/a%2Fb", "a/b"},
        {"/bad%2", std::nullopt},
        {"/bad%zz", std::nullopt},
        {"/nul%00.js", std::nullopt},
        {"/end%", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_path_from_uri_path(c.uri_path), c.path) << c.uri_path;
}

TEST(MediaType, FollowsTheFileNameIgnoringCase) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"index.html", "text/html; charset=utf-8"}, {"app.css", "text/css; charset=utf-8"},
        {"app.js", "text/javascript; charset=utf-8"}, {"vendor/three.module.js", "text/javascript; charset=utf-8"},
        {"img/LOGO.PNG", "image/png"},              {"img/a.svg", "image/svg+xml"},
        {"data.json", "application/json"},          {"archive.bin", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(media_type(c.path), c.type) << c.path;
    EXPECT_TRUE(is_html("index.html"));
    EXPECT_TRUE(is_html("A.HTM"));
    EXPECT_FALSE(is_html("index.html.js"));
}

TEST(Decompress, GivesTheStoredBytesBack) {
    // The texts are an empty one, a short page and one of 300003 bytes that packs to far fewer.
    // The empty one must still give a result, with no bytes in it.
    for (std::string text : {std::string(), std::string("<!doctype html>"), std::string(300000, 'x') + "end"}) {
        auto packed = brotli(text);
        EmbeddedAsset asset{"a", packed.data(), packed.size(), text.size()};
        auto bytes = decompress(asset);
        ASSERT_TRUE(bytes) << text.size();
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
    }
}

TEST(Decompress, RefusesBytesThatDoNotMatchTheRecordedSize) {
    auto packed = brotli("hello world");
    // The text has 11 bytes: a recorded 5 is too small, 50 is too large, and with the right 11
    // half the packed bytes cannot give the whole text.
    EXPECT_FALSE(decompress(EmbeddedAsset{"a", packed.data(), packed.size(), 5}));
    EXPECT_FALSE(decompress(EmbeddedAsset{"a", packed.data(), packed.size(), 50}));
    EXPECT_FALSE(decompress(EmbeddedAsset{"a", packed.data(), packed.size() / 2, 11}));
}

}  // namespace
}  // namespace turnpost::app
