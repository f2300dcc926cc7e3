/*
 * Reads car files in three ways: one whole file under a size limit, a digest of a single file, or
 * a scan that digests a mod's car folder. scan_cars lists the paths first, then runs sha256_file
 * on them, on the calling thread or on a pool, with results and errors stored by listing position.
 * The dialog helpers choose a starting folder and convert the answer. Failures to read a file come
 * back as Result texts.
 */
#include "game/car_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "game/file_names.hpp"
#include "game/names.hpp"
#include "platform/fd.hpp"
#include "platform/sha256.hpp"

namespace turnpost {

namespace fs = std::filesystem;

Result<std::vector<std::uint8_t>> read_car_file(const std::string& path) {
    if (!extension_is(path, "car")) return fail("Pick a .car file");
    if (holds_nul(path)) return fail("Can't read that file: " + std::string(std::strerror(EINVAL)));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail("Can't read that file: " + std::string(std::strerror(errno)));
    if (static_cast<std::uint64_t>(info.st_size) > kCarFileLimit) return fail(kCarFileTooBig);
    platform::UniqueFd file = platform::open_for_reading(path);
    if (!file.valid()) return fail("Can't read that file: " + std::string(std::strerror(errno)));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        // Never more than the limit plus one byte: that one byte is enough to know it is too big.
        std::size_t want = std::min<std::uint64_t>(sizeof buffer, kCarFileLimit + 1 - bytes.size());
        ssize_t n = platform::read_some(file.get(), buffer, want);
        if (n < 0) return fail("Can't read that file: " + std::string(std::strerror(errno)));
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // At most the limit is held after this test, so the next want is at least 1: with
        // 52,428,800 bytes held it is exactly 1. A zero from read_some can then be taken as the
        // end of the file.
        if (bytes.size() > kCarFileLimit) return fail(kCarFileTooBig);
    }
    return bytes;
}

Result<std::string> sha256_file(const std::string& path, std::uint64_t* size) {
    platform::UniqueFd file = platform::open_for_reading(path);
    if (!file.valid()) return fail(std::strerror(errno));
    // A device or pipe may never end (a link to /dev/zero): only files are read to their end. A
    // folder goes on to fail with its own read error.
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer belongs to the file that is read
    // below.
    if (::fstat(file.get(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return fail("Not a regular file");
    platform::Sha256 digest;
    constexpr std::size_t kChunk = 1 << 20;
    auto buffer = std::make_unique<std::uint8_t[]>(kChunk);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t n = platform::read_some(file.get(), buffer.get(), kChunk);
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        digest.update({buffer.get(), static_cast<std::size_t>(n)});
        total += static_cast<std::uint64_t>(n);
    }
    // Written on success alone, and counted from the bytes hashed, so that size and digest
    // describe the same data.
    if (size) *size = total;
    return digest.finish_hex();
}

Result<std::vector<CarFile>> scan_cars(const std::string& game_dir, const std::string& mod_name, std::size_t parallel) {
    auto folder = cars_dir(game_dir, mod_name);
    if (!folder) return std::move(folder).take_error();

    std::vector<fs::path> paths;
    if (holds_nul(*folder)) return std::vector<CarFile>{};
    std::error_code ec;
    fs::directory_iterator it(*folder, ec);
    if (ec) return std::vector<CarFile>{};
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (extension_is(it->path(), "car")) paths.push_back(it->path());
    }

    // Both vectors get their full length before a task starts. Each task writes to its own index,
    // so the threads need no lock and no element moves under them.
    std::vector<CarFile> cars(paths.size());
    std::vector<std::optional<std::string>> errors(paths.size());
    auto hash_one = [&](std::size_t i) {
        CarFile& car = cars[i];
        car.file = lossy_name(paths[i].filename());
        auto digest = sha256_file(paths[i].string(), &car.size);
        if (digest) car.sha256 = std::move(digest.value());
        else errors[i] = digest.error();
    };
    // hardware_concurrency may return 0, hence the floor of 1.
    if (parallel == 0) parallel = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than files. With no files this gives 0 and the serial branch, which then
    // does nothing.
    parallel = std::min(parallel, paths.size());
    if (parallel <= 1) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            hash_one(i);
            if (errors[i]) break;  // the scan fails with this file's error; the rest is not read
        }
    } else {
        asio::thread_pool pool(parallel);
        for (std::size_t i = 0; i < paths.size(); ++i) asio::post(pool, [&hash_one, i] { hash_one(i); });
        // Waits for the posted tasks. They refer to hash_one, cars and errors in this stack frame,
        // and the loop below reads what they wrote.
        pool.join();
    }
    // Goes by listing order, so the reported error does not depend on which thread failed first.
    for (const auto& error : errors) {
        if (error) return fail(*error);
    }
    return cars;
}

FileDialogRequest car_file_dialog(const std::string& game_dir, const std::string& mod_name) {
    FileDialogRequest request;
    request.title = "Choose the car file";
    request.filter_name = "NR2003 car file";
    request.extensions = {"car"};
    if (!game_dir.empty()) {
        // Without a mod name a failed result stands in for the car folder, so the choice falls to
        // the series folder.
        auto cars = mod_name.empty() ? Result<fs::path>(fail("")) : cars_dir(game_dir, mod_name);
        fs::path series = fs::path(game_dir) / "series";
        if (cars && is_folder(*cars)) request.start_dir = cars->string();
        else if (is_folder(series)) request.start_dir = series.string();
    }
    return request;
}

std::optional<std::string> picked_car_file(const std::optional<std::string>& picked) {
    if (!picked) return std::nullopt;
    return lossy_text(*picked);
}

}  // namespace turnpost
