/*
 * Checks how one entry of a mod's series folder is read: from a loose file, or else from the .dat
 * archives beside it. make_archive builds archives byte by byte, and put32 also patches single
 * fields afterwards to make them inconsistent. The SeriesEntry tests go through read_series_entry
 * on a temporary game folder, while several ArchiveDirectory tests call find_archive_entry on
 * bytes in memory. An entry that isn't there gives a successful empty reply, whereas refused names
 * and damaged archives give errors.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/series_archive.hpp"
#include "game_test_support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

using Bytes = std::vector<std::uint8_t>;

struct Packed {
    std::string name;
    std::string body;             // the stored bytes
    std::uint32_t unpacked = 0;   // 0: the body's length
    std::uint8_t flags = 0;
};

// Writes four bytes, lowest first, over what is already there, so out must reach at least to at +
// 4. 0x01020304 becomes 04 03 02 01.
void put32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// Writes a series archive: a 10-byte header, the directory, then the bodies in entry order.
std::string make_archive(const std::vector<Packed>& entries) {
    std::string out(10, 'H');
    std::size_t directory_size = 0;
    // Sixteen is the 15 fixed bytes and the NUL after the name. The sum is needed first because
    // each entry stores its body's offset from the start of the file, and the bodies follow the
    // whole directory.
    for (const auto& e : entries) directory_size += e.name.size() + 16;
    std::size_t data = 10 + directory_size;
    std::vector<std::size_t> offsets;
    for (const auto& e : entries) {
        offsets.push_back(data);
        data += e.body.size();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // Within the fixed bytes, the flags are at 1, the unpacked size at 2, the stored size at
        // 6, the offset at 10 and the name length at 14. Tests that patch a field add these
        // positions to the entry's start.
        std::string entry(15, '\0');
        entry[1] = static_cast<char>(e.flags);
        put32(entry, 2, e.unpacked ? e.unpacked : static_cast<std::uint32_t>(e.body.size()));
        put32(entry, 6, static_cast<std::uint32_t>(e.body.size()));
        put32(entry, 10, static_cast<std::uint32_t>(offsets[i]));
        entry[14] = static_cast<char>(e.name.size());
        out += entry + e.name + '\0';
    }
    for (const auto& e : entries) out += e.body;
    return out;
}

// Builds expected replies with series_entry_reply itself, so the byte layout rests on ReplyLayout,
// which spells it out.
Bytes reply(std::uint8_t compressed, std::uint32_t size, const std::string& body) {
    return series_entry_reply(compressed != 0, size, Bytes(body.begin(), body.end()));
}

class SeriesEntry : public ::testing::Test {
protected:
    fs::path series() const { return game_ / "series" / "cup"; }
    Result<Bytes> read(const std::string& name, const std::string& mod = "cup") const {
        return read_series_entry(game_.path().string(), mod, name);
    }
    TempDir game_;
};

TEST_F(SeriesEntry, ReplyLayout) {
    // One byte for compressed, four for the size with the lowest first, then the body. An entry
    // with an empty body thus still gives five bytes, unlike the empty reply for a missing one.
    EXPECT_EQ(reply(1, 0x01020304, "ab"), (Bytes{1, 4, 3, 2, 1, 'a', 'b'}));
    EXPECT_EQ(reply(0, 7, ""), (Bytes{0, 7, 0, 0, 0}));
}

// The fixture creates no series folder, so an accepted name finds nothing and gives an empty
// reply.
TEST_F(SeriesEntry, RefusesNamesBeforeLookingAnywhere) {
    struct Case {
        std::string name, mod, error;
    };
    const Case cases[] = {
        {"a/b.3do", "cup", "Not allowed as a name: a/b.3do"},
        {"paint.tga", "cup", "Not a model file: paint.tga"},
        {"car.3do", "..", "Not allowed as a name: .."},
        {"series.def.bak", "cup", "Not a model file: series.def.bak"},
    };
    for (const auto& c : cases) {
        auto got = read(c.name, c.mod);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.error);
    }
    // Accepted kinds, even when nothing is there.
    for (std::string name : {"X.3DO", "SERIES.DEF", ".mip", "t.MIP"}) {
        auto got = read(name);
        ASSERT_TRUE(got.ok()) << name << ": " << got.error();
        EXPECT_TRUE(got->empty());
    }
}

TEST_F(SeriesEntry, LooseFileComesFirstAndMatchesIgnoringCase) {
    write_file(series() / "Make_A.3DO", "loose body");
    // Had the archive been used, the reply would have the compressed flag set and the size 99.
    write_file(series() / "cars.dat", make_archive({{"make_a.3do", "packed", 99, 2}}));
    auto got = read("make_a.3do");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, reply(0, 10, "loose body"));
}

TEST_F(SeriesEntry, FindsEntriesInArchives) {
    // Bodies come back as stored: car.3do claims 20 bytes unpacked, but its reply carries the 8
    // stored ones with the compressed flag set. That flag needs both differing sizes and the
    // entry's flag.
    write_file(series() / "data.dat",
               make_archive({{"series.def", "def text"}, {"car.3do", "IMPLODED", 20, 2}, {"same.mip", "1234", 0, 2},
                             {"flat.mip", "ab", 9, 0}, {"Upper.MIP", "up"}}));
    struct Case {
        std::string name;
        Bytes expected;
    };
    const Case cases[] = {
        {"series.def", reply(0, 8, "def text")},
        {"car.3do", reply(1, 20, "IMPLODED")},
        {"same.mip", reply(0, 4, "1234")},   // sizes agree: not compressed, whatever the flags say
        {"flat.mip", reply(0, 9, "ab")},     // sizes differ but the flag is clear
        {"upper.mip", reply(0, 2, "up")},    // names compare lower-cased
        {"missing.3do", {}},
    };
    for (const auto& c : cases) {
        auto got = read(c.name);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

// Byte order puts B.dat (0x42) before a.dat (0x61), unlike the lower-cased order of sort_names.
// The extension matches in either case but must come last.
TEST_F(SeriesEntry, ArchivesAreSearchedInByteOrderOfTheirNames) {
    write_file(series() / "a.dat", make_archive({{"car.3do", "from a"}}));
    write_file(series() / "B.dat", make_archive({{"car.3do", "from B"}}));
    write_file(series() / "c.DAT", make_archive({{"only_c.mip", "from c"}}));
    write_file(series() / "d.dat.bak", make_archive({{"only_d.mip", "from d"}}));
    fs::create_directories(series() / "e.dat");  // a folder is not an archive
    EXPECT_EQ(read("car.3do").value(), reply(0, 6, "from B"));
    EXPECT_EQ(read("only_c.mip").value(), reply(0, 6, "from c"));
    EXPECT_TRUE(read("only_d.mip").value().empty());
}

TEST_F(SeriesEntry, ArchivesThatCannotBeOpenedOrReadAreSkipped) {
    // Kernel files give real failures even to root: one refuses to be opened for reading, the
    // other claims 4096 bytes and holds fewer, so its window read ends early.
    const fs::path unopenable = "/sys/bus/cpu/uevent";
    const fs::path short_read = "/sys/devices/system/cpu/online";
    std::error_code ec;
    if (!fs::is_regular_file(unopenable, ec) || !fs::is_regular_file(short_read, ec)) {
        GTEST_SKIP() << "the kernel files used here are missing";
    }
    fs::create_directories(series());
    // A and B sort ahead of c, so both failures are met before the archive that holds the entry.
    fs::create_symlink(unopenable, series() / "A.dat");
    fs::create_symlink(short_read, series() / "B.dat");
    write_file(series() / "c.dat", make_archive({{"car.3do", "from c"}}));
    auto got = read("car.3do");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, reply(0, 6, "from c"));
}

TEST_F(SeriesEntry, MissingSeriesFolderIsAnEmptyReply) {
    auto got = read("car.3do", "other");
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
}

TEST_F(SeriesEntry, DataRunningPastTheEndIsADamagedArchiveAndStopsTheSearch) {
    std::string damaged = make_archive({{"car.3do", "body"}});
    // The first entry starts at 10, and its stored size is 6 bytes in. The intact copy in b.dat
    // must not hide the damage in a.dat.
    put32(damaged, 10 + 6, 5);  // one byte more stored than there is
    write_file(series() / "a.dat", damaged);
    write_file(series() / "b.dat", make_archive({{"car.3do", "good"}}));
    auto got = read("car.3do");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "car.3do: damaged archive " + (series() / "a.dat").string());

    // An offset near 4 GiB must not wrap around.
    put32(damaged, 10 + 6, 4);
    // With the stored size back at 4, the offset alone is at fault.
    put32(damaged, 10 + 10, 0xFFFFFFF0u);
    write_file(series() / "a.dat", damaged);
    got = read("car.3do");
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "car.3do: damaged archive " + (series() / "a.dat").string());
}

TEST(ArchiveDirectory, StopsAtTheFirstEntrysDataOffset) {
    std::string archive = make_archive({{"a.mip", "1"}, {"b.mip", "2"}});
    // Claim the data starts right after the first entry: the second entry is not seen.
    put32(archive, 10 + 10, 10 + 5 + 16);
    // The claimed offset is 31, where the second entry begins, so the scan ends there; the first
    // entry is still found.
    Bytes window(archive.begin(), archive.end());
    EXPECT_TRUE(find_archive_entry(window, "a.mip").has_value());
    EXPECT_FALSE(find_archive_entry(window, "b.mip").has_value());
}

TEST(ArchiveDirectory, NeverReadsPastTheWindow) {
    std::string archive = make_archive({{"a.mip", "1"}, {"long_name.mip", "2"}});
    Bytes full(archive.begin(), archive.end());
    ASSERT_TRUE(find_archive_entry(full, "long_name.mip").has_value());
    // Cut inside the second entry's name, at its fixed fields, and inside the header: nothing
    // beyond the cut is read (the sanitizer build checks the reads themselves).
    const std::size_t second = 10 + 5 + 16;
    // The second entry starts at 31. The cuts fall at 58, after 12 of the name's 13 characters; at
    // 45, just before the name length; at 12, two bytes into the first entry; at 5, in the header;
    // and at 0, an empty window.
    for (std::size_t cut : {second + 15 + 12, second + 14, std::size_t{12}, std::size_t{5}, std::size_t{0}}) {
        Bytes window(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(find_archive_entry(window, "long_name.mip").has_value()) << cut;
    }
    // A name length of 255 that runs past the end.
    Bytes broken = full;
    // The first name starts at 25, so 255 bytes would reach 280 in a window of 62.
    broken[10 + 14] = 255;
    EXPECT_FALSE(find_archive_entry(broken, "a.mip").has_value());
}

TEST(ArchiveDirectory, OnlyTheFirstMebibyteIsScanned) {
    // Enough entries that the last one lies beyond the first MiB.
    std::vector<Packed> entries;
    // Each filler entry takes at least 128 bytes: a name of 112 or more and 16 others. 9000 of
    // them make at least 1,152,000, past the 1,048,576 of a MiB, so last.mip begins outside.
    for (int i = 0; i < 9000; ++i) entries.push_back({"filler_" + std::string(100, 'f') + std::to_string(i) + ".mip", ""});
    entries.push_back({"last.mip", "far"});
    std::string archive = make_archive(entries);
    ASSERT_GT(archive.size(), kArchiveDirectoryWindow);
    TempDir game;
    write_file(game / "series/cup/big.dat", archive);
    auto got = read_series_entry(game.path().string(), "cup", "last.mip");
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
    auto first = read_series_entry(game.path().string(), "cup", entries.front().name);
    ASSERT_TRUE(first.ok()) << first.error();
    // Five bytes are a reply with an empty body. The archive was therefore read, and last.mip is
    // missing because of its position.
    EXPECT_EQ(first->size(), 5u);
}

TEST(ArchiveDirectory, InvalidNameBytesNeverMatch) {
    std::string archive = make_archive({{"bad\xff.mip", "x"}});
    Bytes window(archive.begin(), archive.end());
    // The invalid byte isn't dropped from the name; it compares as U+FFFD.
    EXPECT_FALSE(find_archive_entry(window, "bad.mip").has_value());
    EXPECT_TRUE(find_archive_entry(window, "bad\xef\xbf\xbd.mip").has_value());
}

}  // namespace
}  // namespace turnpost
