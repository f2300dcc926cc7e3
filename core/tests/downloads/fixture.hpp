/*
 * Gives each download test its own temporary game folder, HTTPS server and runtime, and removes
 * the folder afterwards. Tests write files and set routes, run a download with the Source from
 * api() and a progress channel, then compare the answer, the folder listing and the recorded
 * progress. api() points at the fixture's server and adds the test certificate authority, without
 * which the connection fails.
 */
#pragma once
// Shared pieces of the download tests: a temporary game folder, a runtime, a progress recorder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/records.hpp"
#include "bridge/runtime.hpp"
#include "platform/sha256.hpp"
#include "downloads/source.hpp"
#include "support/https_server.hpp"

namespace turnpost::testing_downloads {

namespace fs = std::filesystem;

inline std::string sha256_hex(const std::string& bytes) {
    platform::Sha256 sha;
    sha.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return sha.finish_hex();
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of the statement, so the bytes are in the file on return.
inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string pattern(std::size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        // The unsigned arithmetic wraps at 32 bits, so a size and seed give the same bytes on each
        // run. The top byte is taken because the low bits of such a generator repeat after few
        // steps.
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Every path below `root`, relative, folders marked with a trailing "/".
inline std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    // With an error code the iterator does not throw, so a missing root gives an empty set.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string rel = fs::relative(it->path(), root).string();
        out.insert(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
    }
    return out;
}

// Progress records sent on one channel.
struct ProgressLog {
    std::mutex mutex;
    std::vector<Progress> records;

    Channel channel() {
        // The callback keeps a pointer to this log, so the log must outlive the channel.
        return Channel(1, [this](std::uint64_t, const Json& message) {
            std::lock_guard lock(mutex);
            records.push_back(Progress{message.at("done").get<std::uint64_t>(), message.at("total").get<std::uint64_t>()});
            EXPECT_EQ(message.dump().rfind("{\"done\":", 0), 0u) << "done comes first";
        });
    }
};

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        // mkdtemp replaces the six X in place, so it needs a writable array.
        char pattern_name[] = "/tmp/turnpost-dl-XXXXXX";
        root_ = fs::path(::mkdtemp(pattern_name));
        game_ = root_ / "NR 2003";
        fs::create_directories(game_);
    }
    ~DownloadTest() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    downloads::Source api() const {
        downloads::Source source;
        source.host = server_.host();
        source.extra_ca_file = test::test_pki().ca().string();
        return source;
    }

    fs::path root_;
    fs::path game_;
    test::HttpsServer server_;
    Runtime runtime_{2, 2};
    ProgressLog progress_;
};

}  // namespace turnpost::testing_downloads
