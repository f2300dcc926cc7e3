// Unpacking archives into a staging folder and moving them into place.
#include <gtest/gtest.h>
#include <unistd.h>

#include "downloads/unpack.hpp"
#include "fixture.hpp"
#include "zip_builder.hpp"

namespace turnpost::testing_downloads {
namespace {

// Builds small zip archives in memory, many with one field set wrong, and checks the status text
// and the files that unpack_zip leaves. Entries are first written to a staging folder, and only
// when all of them succeed does it become the destination or get merged into an existing one.
// Failure tests therefore look at both places: the destination must be absent or unchanged, while
// staging may keep entries from before the bad one. The fixture uses the same three paths for each
// call, so later calls in a test meet what earlier ones left.
constexpr std::uint32_t kGiB = 1024u * 1024u * 1024u;

// Gives each test a temporary tree of its own. The working folder sits one level below the root,
// so a file that climbs out of it lands where the test can still see it.
class Unpack : public ::testing::Test {
protected:
    Unpack() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char name[] = "/tmp/turnpost-unpack-XXXXXX";
        root_ = fs::path(::mkdtemp(name));
        folder_ = root_ / "series";
        fs::create_directories(folder_);
    }
    ~Unpack() override {
        // With an error code the cleanup cannot throw, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Replaces the archive on each call but does not touch staging or destination; a test that
    // needs a fresh destination removes it itself.
    Status unpack(const std::string& archive_bytes) {
        write_file(archive(), archive_bytes);
        return downloads::unpack_zip(archive(), staging(), dest());
    }
    Status unpack(const std::vector<ZipItem>& items) { return unpack(build_zip(items)); }

    fs::path archive() const { return folder_ / ".qvx-Mod.zip.part"; }
    // Lies beside the destination, and so on the same file system, where a folder can be moved by
    // renaming.
    fs::path staging() const { return folder_ / ".qvx-Mod.unpacking"; }
    fs::path dest() const { return folder_ / "Mod"; }

    fs::path root_;
    fs::path folder_;
};

TEST_F(Unpack, PlacesEntriesRelativeToANewDestination) {
    // Large enough to need many reads and writes. Items given method 8 are deflated, the others
    // are stored.
    std::string big = pattern(300000);
    Status s = unpack({ZipItem::file("Foo/track.ini", "[track]\n", 8), ZipItem::file("top.txt", "top"),
                       ZipItem::file("Foo/deep/er/big.bin", big, 8), ZipItem::dir("empty/"),
                       ZipItem::file("win\\style.txt", "bs"), ZipItem::dir("bsdir\\")});
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(read_file(dest() / "Foo" / "track.ini"), "[track]\n");
    EXPECT_EQ(read_file(dest() / "top.txt"), "top");
    EXPECT_EQ(read_file(dest() / "Foo" / "deep" / "er" / "big.bin"), big);
    EXPECT_EQ(read_file(dest() / "win" / "style.txt"), "bs");
    EXPECT_TRUE(fs::is_directory(dest() / "empty"));
    EXPECT_TRUE(fs::is_directory(dest() / "bsdir")) << "a name ending in a backslash is a folder";
    EXPECT_FALSE(fs::exists(staging())) << "the staging folder became the destination";
}

TEST_F(Unpack, RefusesUnsafeNamesAndWritesNothingOutsideTheStagingFolder) {
    // Parent steps, absolute paths, drive letters and network shares, with either slash. What
    // counts is the depth along the way: in "a/../../x.txt" it goes 1, 0 and then below the start,
    // so the name is refused.
    const std::string unsafe[] = {"../evil.txt", "/abs.txt", "C:\\x.txt", "c:x.txt", "\\\\server\\share\\x.txt",
                                  "\\root.txt", "a/../../x.txt", "..\\x.txt", "a\\..\\..\\x.txt", "./../x.txt"};
    for (const auto& name : unsafe) {
        // The bad name stands between two good ones: the first is already written when it is met,
        // and the last must never be.
        Status s = unpack({ZipItem::file("ok.txt", "fine"), ZipItem::file(name, "evil"), ZipItem::file("later.txt", "no")});
        EXPECT_EQ(s.error(), "The zip has a file with an unsafe path.") << name;
        EXPECT_FALSE(fs::exists(dest())) << name;
        EXPECT_EQ(tree(folder_), (std::set<std::string>{".qvx-Mod.zip.part", ".qvx-Mod.unpacking/",
                                                         ".qvx-Mod.unpacking/ok.txt"}))
            << name;
        // The root holds exactly one entry more than the working folder, namely that folder
        // itself, so nothing was written beside it.
        EXPECT_EQ(tree(root_).size(), tree(folder_).size() + 1) << name;
    }
    // Parent steps are fine while they stay inside. "f/./g/../h.txt" enters f, skips the dot,
    // enters and leaves g, and ends as "f/h.txt".
    const std::pair<std::string, fs::path> safe[] = {
        {"a/../b.txt", "b.txt"}, {"./c.txt", "c.txt"}, {"d//e.txt", "d/e.txt"}, {"f/./g/../h.txt", "f/h.txt"}};
    for (const auto& [name, where] : safe) {
        fs::remove_all(dest());
        Status s = unpack({ZipItem::file(name, "here")});
        ASSERT_TRUE(s.ok()) << name << ": " << s.error();
        EXPECT_EQ(read_file(dest() / where), "here") << name;
    }
    // Looks at the last round only: g was resolved away in the name and never created as a folder.
    EXPECT_EQ(tree(dest()), (std::set<std::string>{"f/", "f/h.txt"})) << "no stray folders";
}

TEST_F(Unpack, ANulInAStoredNameIsAnUnsafePath) {
    // The explicit lengths keep the zero bytes in the names. Cut at the zero, the first name would
    // pass as a harmless "a.txt".
    const std::string names[] = {std::string("a.txt\0/../x", 11), std::string("a\0b.txt", 7), std::string("\0", 1)};
    for (const auto& name : names) {
        write_file(dest() / "kept.txt", "kept");
        Status s = unpack({ZipItem::file("ok.txt", "fine"), ZipItem::file(name, "nul"), ZipItem::file("later.txt", "no")});
        EXPECT_EQ(s.error(), "The zip has a file with an unsafe path.") << name.size();
        // The good first entry is missing as well, because merging starts only after all entries
        // have been unpacked.
        EXPECT_EQ(tree(dest()), std::set<std::string>{"kept.txt"}) << "nothing installed";
        EXPECT_FALSE(fs::exists(staging() / "later.txt"));
    }
}

TEST_F(Unpack, AnEntryWhoseLocalHeaderIsDamagedIsRefused) {
    // Starts from a good entry and applies one change. The local_ fields affect only the header in
    // front of the data, so the central directory stays correct and the two disagree.
    auto damaged = [](auto change) {
        ZipItem item = ZipItem::file("b.txt", pattern(3000), 8);
        change(item);
        return item;
    };
    struct Case {
        const char* what;
        ZipItem item;
    };
    const Case cases[] = {
        {"signature", damaged([](ZipItem& i) { i.local_signature = 0x04034b51; })},
        {"another name", damaged([](ZipItem& i) { i.local_name = "c.txt"; })},
        {"a longer name", damaged([](ZipItem& i) { i.local_name = "b.txtx"; })},
        {"a shorter name", damaged([](ZipItem& i) { i.local_name = "b"; })},
        {"uncompressed size", damaged([](ZipItem& i) { i.local_size = 2999; })},
        {"compressed size", damaged([](ZipItem& i) { i.local_compressed = 7; })},
    };
    for (const auto& c : cases) {
        write_file(dest() / "kept.txt", "kept");
        Status s = unpack({ZipItem::file("first.txt", "1"), c.item, ZipItem::file("later.txt", "no")});
        EXPECT_EQ(s.error(), "invalid Zip archive: damaged local header") << c.what;
        EXPECT_EQ(tree(dest()), std::set<std::string>{"kept.txt"}) << c.what << ": nothing installed";
        // The header is compared before the output file is created, so not even an empty file is
        // left.
        EXPECT_FALSE(fs::exists(staging() / "b.txt")) << c.what;
    }
}

TEST_F(Unpack, LocalHeadersThatDeferOrWidenTheirSizesAgree) {
    ZipItem deferred = ZipItem::file("deferred.txt", pattern(4000), 8);
    // The sizes follow the data in a descriptor, so the local header cannot be held to the central
    // values here.
    deferred.descriptor = true;
    ZipItem wide = ZipItem::file("wide.txt", pattern(5000));
    // The sizes move to an extra field, and the comparison has to read them from there.
    wide.zip64 = true;
    ZipItem wide_deflated = ZipItem::file("dir/wide.bin", pattern(7000), 8);
    wide_deflated.zip64 = true;
    ZipItem with_extra = ZipItem::file("extra.txt", "x");
    // The length is explicit because the field contains zero bytes.
    with_extra.extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);  // a time stamp field
    Status s = unpack({deferred, wide, wide_deflated, with_extra});
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(read_file(dest() / "deferred.txt"), pattern(4000));
    EXPECT_EQ(read_file(dest() / "wide.txt"), pattern(5000));
    EXPECT_EQ(read_file(dest() / "dir" / "wide.bin"), pattern(7000));
    EXPECT_EQ(read_file(dest() / "extra.txt"), "x");
}

TEST_F(Unpack, EnclosedPathRules) {
    EXPECT_FALSE(downloads::enclosed_path(std::string("a\0b", 3)));
    EXPECT_EQ(downloads::enclosed_path("a\\b/c"), fs::path("a/b/c"));
    // An empty path is still an accepted result, unlike the refusal below: the name resolves to
    // the start folder itself.
    EXPECT_EQ(downloads::enclosed_path("a/.."), fs::path());
    EXPECT_FALSE(downloads::enclosed_path(".."));
}

TEST_F(Unpack, SymlinkEntriesBecomePlainFiles) {
    ZipItem link = ZipItem::file("link", "../../outside");
    // The high byte 3 says the entry was made on Unix, which gives the upper half of the external
    // attributes below their meaning as a file mode, here a symbolic link.
    link.made_by = (3 << 8) | 20;
    link.external = 0120777u << 16;
    ZipItem through = ZipItem::file("link/escaped.txt", "x");
    Status s = unpack({link});
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_FALSE(fs::is_symlink(dest() / "link"));
    // The link's target ends up as the text of an ordinary file.
    EXPECT_EQ(read_file(dest() / "link"), "../../outside");
    fs::remove_all(dest());
    s = unpack({link, through});
    // The first entry already exists as a file, so no folder of that name can be made for the
    // second.
    EXPECT_FALSE(s.ok()) << "a file cannot be a folder as well";
    // This is where the target would lead: two steps up from the destination folder is the root.
    EXPECT_FALSE(fs::exists(root_ / "outside"));
    EXPECT_FALSE(fs::exists(folder_ / "escaped.txt"));
}

TEST_F(Unpack, EmptyArchive) {
    // The type is spelled out because bare braces would fit both overloads of unpack.
    ASSERT_TRUE(unpack(std::vector<ZipItem>{}).ok());
    EXPECT_TRUE(fs::is_directory(dest()));
    EXPECT_TRUE(fs::is_empty(dest()));
    write_file(dest() / "kept.txt", "kept");
    ASSERT_TRUE(unpack(std::vector<ZipItem>{}).ok());
    EXPECT_EQ(tree(dest()), std::set<std::string>{"kept.txt"});
}

TEST_F(Unpack, DeclaredSizesAreLimitedToThreeGibibytes) {
    // Sets only the declared size and leaves the data empty, so the limit can be tried without
    // gigabytes of content.
    auto declared = [](std::string name, std::uint32_t size) {
        ZipItem item = ZipItem::file(std::move(name), "");
        item.size = size;
        return item;
    };
    // Exactly 3 GiB passes the guard; these entries then fail because they hold no such data.
    Status exact = unpack({declared("a.bin", 2 * kGiB), declared("b.bin", kGiB)});
    EXPECT_NE(exact.error(), "The zip unpacks to too much.");
    EXPECT_EQ(exact.error().rfind("invalid Zip archive: ", 0), 0u) << exact.error();
    // One byte more fails before that entry is written.
    Status over = unpack({ZipItem::file("first.txt", "1"), declared("b.bin", 3 * kGiB)});
    EXPECT_EQ(over.error(), "The zip unpacks to too much.");
    EXPECT_TRUE(fs::exists(staging() / "first.txt"));
    EXPECT_FALSE(fs::exists(staging() / "b.bin"));
    // Folders do not count.
    ZipItem folder = ZipItem::dir("big/");
    // 3.75 GiB, which would be over the limit by itself if folders counted.
    folder.size = 0xF0000000u;
    ASSERT_TRUE(unpack({folder, ZipItem::file("big/x", "x")}).ok());
}

TEST_F(Unpack, EntriesThatProduceMoreThanTheyDeclareAreDamaged) {
    // 8 MiB of zeros deflate to about 8 KiB; the entry claims 1000 bytes.
    std::string zeros(8u << 20, '\0');
    ZipItem bomb = ZipItem::file("bomb.bin", "", 8);
    bomb.payload = deflate_raw(zeros);
    bomb.size = 1000;
    // The checksum fits the full 8 MiB, so the size has to be what stops this entry.
    bomb.crc = crc32_of(zeros);
    Status s = unpack({bomb});
    EXPECT_EQ(s.error(), "invalid Zip archive: entry is larger than its declared size");
    EXPECT_LE(fs::file_size(staging() / "bomb.bin"), 1000u) << "no more than declared reaches the disk";
    EXPECT_FALSE(fs::exists(dest()));

    ZipItem shorter = ZipItem::file("short.bin", "abcdef", 8);
    // The opposite case: six bytes come out where 100 are declared, and that is damage too.
    shorter.size = 100;
    Status small = unpack({shorter});
    EXPECT_EQ(small.error().rfind("invalid Zip archive: ", 0), 0u) << small.error();
}

TEST_F(Unpack, DamagedAndUnsupportedEntries) {
    ZipItem bad_crc = ZipItem::file("a.txt", "hello");
    bad_crc.crc = 1234;
    ZipItem bad_crc_deflated = ZipItem::file("b.txt", pattern(5000), 8);
    bad_crc_deflated.crc = 99;
    ZipItem encrypted = ZipItem::file("e.txt", "secret");
    encrypted.flags = 1;
    ZipItem aes = ZipItem::file("aes.txt", "secret");
    // The encryption flag together with method 99 and the extra field marks AES, which gets a
    // different text from the older encryption above.
    aes.flags = 1;
    aes.method = 99;
    // The literal is split before AE because both letters are hexadecimal digits and would be read
    // as part of the escape.
    aes.extra = std::string("\x01\x99\x07\x00\x02\x00" "AE\x03\x08\x00", 11);
    ZipItem bzip2 = ZipItem::file("bz.txt", "BZh9");
    bzip2.method = 12;
    ZipItem odd = ZipItem::file("odd.txt", "x");
    odd.method = 77;
    ZipItem garbage = ZipItem::file("g.txt", "not deflate at all", 8);
    garbage.payload = std::string("\xff\xff\xff\xff\xff\xff", 6);
    struct Case {
        ZipItem item;
        std::string text;
    };
    const Case cases[] = {
        {bad_crc, "invalid Zip archive: CRC-32 mismatch"},
        {bad_crc_deflated, "invalid Zip archive: CRC-32 mismatch"},
        {encrypted, "unsupported Zip archive: Password required to decrypt file"},
        {aes, "provided password is incorrect"},
        {bzip2, "unsupported Zip archive: Compression method not supported"},
        {odd, "unsupported Zip archive: Compression method not supported"},
        {garbage, "invalid Zip archive: Compressed data invalid"},
    };
    for (const auto& c : cases) {
        // The good entry in front shows that one bad entry keeps the whole archive out of the
        // destination.
        Status s = unpack({ZipItem::file("first.txt", "1"), c.item});
        EXPECT_EQ(s.error(), c.text) << c.item.name;
        EXPECT_FALSE(fs::exists(dest())) << c.item.name;
    }
}

TEST_F(Unpack, FilesThatAreNoGoodZips) {
    std::string good = build_zip({ZipItem::file("a.txt", pattern(2000))});
    EXPECT_EQ(unpack(std::string("just some text, not an archive")).error(),
              "Not a good zip: invalid Zip archive: Not a zip archive");
    EXPECT_EQ(unpack(std::string()).error(), "Not a good zip: invalid Zip archive: Not a zip archive");
    // Removes part of the end record, without which the central directory cannot be found.
    Status cut = unpack(good.substr(0, good.size() - 10));
    // Texts begin with "Not a good zip" when the archive as a whole cannot be opened; errors in
    // single entries come without that prefix.
    EXPECT_EQ(cut.error().rfind("Not a good zip: ", 0), 0u) << cut.error();
    // The central directory intact, the data overwritten.
    std::string hole = good;
    std::size_t central = hole.rfind(std::string("PK\x01\x02", 4));
    // The local header takes 30 bytes and the name 5, so position 40 lies within the stored data.
    // Replacing with the same length keeps the later offsets valid, and only the checksum fails.
    hole.replace(40, central - 40, central - 40, '\0');
    Status damaged = unpack(hole);
    EXPECT_EQ(damaged.error(), "invalid Zip archive: CRC-32 mismatch");
    EXPECT_FALSE(fs::exists(dest()));
    // A damaged local header fails when the entry is opened, with the reader's text alone.
    std::string header = good;
    header[26] = '\xff';  // the local name length points past the end of the file
    header[27] = '\xff';
    Status opened = unpack(header);
    EXPECT_EQ(opened.error().rfind("invalid Zip archive: ", 0), 0u) << opened.error();
    fs::remove(archive());
    // Calls unpack_zip directly, as the helper would write the archive again.
    EXPECT_EQ(downloads::unpack_zip(archive(), staging(), dest()).error(), "No such file or directory (os error 2)");
}

TEST_F(Unpack, NamesAreDecodedAsTheEntryDeclares) {
    ZipItem cp437 = ZipItem::file("M\x81hle.txt", "cp437");  // 0x81 is u with diaeresis in code page 437
    ZipItem utf8 = ZipItem::file("Caf\xc3\xa9.txt", "utf8");
    // Bit 11 marks the name as UTF-8; without it the name is read as code page 437, so the byte
    // 0x81 above becomes two UTF-8 bytes on disk.
    utf8.flags = 1 << 11;
    ASSERT_TRUE(unpack({cp437, utf8}).ok());
    EXPECT_EQ(read_file(dest() / "M\xc3\xbchle.txt"), "cp437");
    EXPECT_EQ(read_file(dest() / "Caf\xc3\xa9.txt"), "utf8");
}

TEST_F(Unpack, MergesIntoAnExistingDestination) {
    write_file(dest() / "same.txt", "old");
    write_file(dest() / "kept.txt", "kept");
    write_file(dest() / "sub" / "old.txt", "old sub");
    // Covers a file that replaces an old one, a file added to an existing folder and a folder that
    // is new.
    Status s = unpack({ZipItem::file("same.txt", "new"), ZipItem::file("sub/new.txt", "new sub"),
                       ZipItem::file("added/x.txt", "x")});
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(read_file(dest() / "same.txt"), "new");
    EXPECT_EQ(read_file(dest() / "kept.txt"), "kept");
    EXPECT_EQ(read_file(dest() / "sub" / "old.txt"), "old sub");
    EXPECT_EQ(read_file(dest() / "sub" / "new.txt"), "new sub");
    EXPECT_EQ(read_file(dest() / "added" / "x.txt"), "x");

    // A folder where the archive has a file: deleting it as a file fails and the merge stops.
    write_file(dest() / "clash" / "inside.txt", "inside");
    s = unpack({ZipItem::file("clash", "file")});
    EXPECT_EQ(s.error(), "Is a directory (os error 21)");
    // The folder and its contents survive the failed merge.
    EXPECT_EQ(read_file(dest() / "clash" / "inside.txt"), "inside");
}

}  // namespace
}  // namespace turnpost::testing_downloads
