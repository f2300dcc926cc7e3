/*
 * Tests reading one picked car file, scanning a mod's cars folder into name, size and SHA-256
 * records, and setting up the file dialog. Each test builds a real folder tree in a temporary
 * directory and compares the results with values worked out separately. Oversized and endless
 * input comes from files grown with resize_file and from links to /dev/zero, so the tests write no
 * large data for it. Most scan tests repeat with several values of parallel, because the outcome
 * must not depend on it.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/car_files.hpp"
#include "game_test_support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The reference digest, taken over the whole content in one call and written as lower-case hex.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string out;
    // Room for two hex digits and the NUL that snprintf adds.
    char two[3];
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

TEST(ReadCarFile, ChecksTheExtensionAndTheFile) {
    TempDir dir;
    write_file(dir / "x.CAR", "paint");
    write_file(dir / ".car", "hidden");
    write_file(dir / "x.car.bak", "backup");
    auto ok = read_car_file((dir / "x.CAR").string());
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(std::string(ok->begin(), ok->end()), "paint");

    struct Case {
        fs::path path;
        std::string error;
    };
    // A bare ".car" is a name without an extension, and only the last extension counts. The
    // extension is checked before the file: x.txt doesn't exist either, yet gets the extension
    // message.
    const Case cases[] = {
        {dir / ".car", "Pick a .car file"},
        {dir / "x.car.bak", "Pick a .car file"},
        {dir / "x.txt", "Pick a .car file"},
        {dir / "missing.car", "Can't read that file: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto got = read_car_file(c.path.string());
        ASSERT_FALSE(got.ok()) << c.path;
        EXPECT_EQ(got.error(), c.error);
    }
    // A folder with the right extension gets past the name check and fails on reading, with the
    // system's own text.
    fs::create_directories(dir / "folder.car");
    auto folder = read_car_file((dir / "folder.car").string());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Can't read that file: Is a directory");
}

TEST(ReadCarFile, FiftyMebibytesIsTheLimit) {
    TempDir dir;
    fs::path exact = dir / "exact.car";
    write_file(exact, "");
    // Growing the empty file gives it the full size with zero bytes. The limit itself is still
    // accepted; one byte more is refused.
    fs::resize_file(exact, kCarFileLimit);
    auto got = read_car_file(exact.string());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->size(), kCarFileLimit);

    fs::path over = dir / "over.car";
    write_file(over, "");
    fs::resize_file(over, kCarFileLimit + 1);
    auto refused = read_car_file(over.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "That car file is too big (max 50 MB).");
}

TEST(ReadCarFile, AFileWithoutAKnownSizeStillStopsAtTheLimit) {
    // A link to an endless device passes the size check (its size reads as 0); reading stops
    // one byte past the limit.
    TempDir dir;
    // The extension is judged by the link's name, not by its target.
    fs::create_symlink("/dev/zero", dir / "endless.car");
    auto refused = read_car_file((dir / "endless.car").string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "That car file is too big (max 50 MB).");
}

class ScanCars : public ::testing::Test {
protected:
    // Where scan_cars looks for the mod "cup". It doesn't exist until a test puts something there;
    // write_file makes the missing folders.
    fs::path cars() const { return game_ / "series" / "cup" / "cars"; }
    std::string game() const { return game_.path().string(); }
    TempDir game_;
};

TEST_F(ScanCars, ListsCarFilesInListingOrderWithSizeAndDigest) {
    write_file(cars() / "A.car", "first car");
    // 3145732 bytes in all. The different ending would change the digest if the last, partly
    // filled chunk were dropped or misplaced.
    write_file(cars() / "b.CAR", std::string(3 << 20, 'x') + "tail");  // spans several read chunks
    write_file(cars() / "empty.car", "");
    for (const char* other : {"c.car.part", "readme.txt", "d.car ", ".car"}) write_file(cars() / other, "skip");

    // Expected: the listing's own order of the car files.
    std::vector<std::string> order;
    // Directory order is unspecified, so it can't be written down in advance. It is read after the
    // last file is created, since a new file could change it.
    for (const auto& entry : fs::directory_iterator(cars())) {
        std::string name = entry.path().filename().string();
        if (name == "A.car" || name == "b.CAR" || name == "empty.car") order.push_back(name);
    }
    // Several files hashed at once may finish in another order, but the records must keep the
    // listing's. Zero is accepted too and gives the same list.
    for (std::size_t parallel : {std::size_t{1}, std::size_t{4}, std::size_t{0}}) {
        auto got = scan_cars(game(), "cup", parallel);
        ASSERT_TRUE(got.ok()) << got.error();
        ASSERT_EQ(got->size(), 3u);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const CarFile& car = (*got)[i];
            std::string bytes = testing::read_file(cars() / order[i]);
            EXPECT_EQ(car.file, order[i]);
            EXPECT_EQ(car.size, bytes.size());
            EXPECT_EQ(car.sha256, sha256_hex(bytes));
        }
    }
    // Uses the default for parallel. The digest of empty input is a fixed, known value, so this
    // check doesn't lean on sha256_hex.
    auto got = scan_cars(game(), "cup");
    for (const auto& car : got.value()) {
        if (car.file == "empty.car") {
            EXPECT_EQ(car.sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        }
    }
}

// A mod without a cars folder, or with a plain file in its place, simply has no cars. "a..b" has
// no folder either, so its error shows that the name itself is checked.
TEST_F(ScanCars, MissingFolderIsEmptyAndBadModNamesAreRefused) {
    auto none = scan_cars(game(), "other");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
    write_file(game_ / "series" / "flat" / "cars", "a file, not a folder");
    EXPECT_TRUE(scan_cars(game(), "flat").value().empty());

    auto refused = scan_cars(game(), "a..b");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Not allowed as a name: a..b");
}

// One unreadable entry gives an error and no partial list, even though a.car is fine. The error is
// the bare system text, without the prefix that read_car_file adds.
TEST_F(ScanCars, AFolderNamedLikeACarFileFailsTheWholeScan) {
    write_file(cars() / "a.car", "paint");
    fs::create_directories(cars() / "old.car");
    for (std::size_t parallel : {std::size_t{1}, std::size_t{4}}) {
        auto got = scan_cars(game(), "cup", parallel);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "Is a directory");
    }
}

TEST_F(ScanCars, ADeviceNamedLikeACarFileFailsInsteadOfReadingForever) {
    write_file(cars() / "a.car", "paint");
    // The link resolves to a character device, which has no end; the scan must look at the type of
    // the target before reading.
    fs::create_symlink("/dev/zero", cars() / "endless.car");
    ::alarm(60);  // a scan that reads forever ends this test process instead of hanging the run
    for (std::size_t parallel : {std::size_t{1}, std::size_t{4}}) {
        auto got = scan_cars(game(), "cup", parallel);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), "Not a regular file");
    }
    ::alarm(0);
}

TEST(CarFileDialog, StartsInTheCarFolderOrTheSeriesFolder) {
    TempDir game;
    fs::create_directories(game / "series" / "cup" / "cars");
    const std::string dir = game.path().string();
    struct Case {
        std::string game_dir, mod, start;
    };
    // The cars folder is used if it exists for that mod, else the series folder, else an empty
    // start. An empty game folder gives an empty start rather than a path relative to the working
    // directory.
    const Case cases[] = {
        {dir, "cup", (game / "series/cup/cars").string()},
        {dir, "..", (game / "series").string()},
        {dir, "other", (game / "series").string()},
        {dir, "", (game / "series").string()},
        {"", "cup", ""},
        {(game / "missing").string(), "cup", ""},
    };
    for (const auto& c : cases) {
        FileDialogRequest request = car_file_dialog(c.game_dir, c.mod);
        EXPECT_EQ(request.title, "Choose the car file");
        EXPECT_EQ(request.filter_name, "NR2003 car file");
        EXPECT_EQ(request.extensions, std::vector<std::string>{"car"});
        EXPECT_EQ(request.start_dir, c.start) << c.game_dir << " / " << c.mod;
    }
}

}  // namespace
}  // namespace turnpost
