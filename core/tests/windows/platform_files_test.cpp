// Drive roots and file descriptors on Windows.
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/drives.hpp"
#include "platform/fd.hpp"
#include "windows/support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;

TEST(WindowsDrives, ADriveRootIsTheLetterColonBackslash) {
    // Either case of the letter gives the upper-case root, and appending to it adds no second
    // backslash.
    EXPECT_EQ(platform::drive_root('C').wstring(), L"C:\\");
    EXPECT_EQ(platform::drive_root('d').wstring(), L"D:\\");
    EXPECT_EQ((platform::drive_root('c') / "Papyrus" / "NASCAR Racing 2003 Season").wstring(),
              L"C:\\Papyrus\\NASCAR Racing 2003 Season");
    EXPECT_TRUE(fs::is_directory(platform::drive_root('c') / "windows"));
}

TEST(WindowsFiles, WriteReadAndReadAtOffsetsUnderAnyName) {
    testing::TempDir dir;
    fs::path path = dir / L"car \u00e9t\u00e9 \U0001F600.car";
    std::string bytes;
    // The values wrap at 256, so the data holds every byte value, line feeds included: byte 38 is
    // 266 - 256 = 10. Without _O_BINARY below, each of those would be written as a carriage return
    // and a line feed.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
    {
        platform::UniqueFd out(::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE));
        ASSERT_TRUE(out.valid());
        ASSERT_EQ(platform::write_all(out.get(), bytes.data(), bytes.size()), 0);
    }
    platform::UniqueFd in = platform::open_for_reading(path);
    ASSERT_TRUE(in.valid());
    // Ten spare bytes keep the requested size above zero at the end of the file, so a result of 0
    // can only mean the end, and surplus data would show up.
    std::string back(bytes.size() + 10, '\0');
    std::size_t got = 0;
    for (;;) {
        ssize_t n = platform::read_some(in.get(), back.data() + got, back.size() - got);
        ASSERT_GE(n, 0);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    back.resize(got);
    EXPECT_TRUE(back == bytes);

    // The loop above left the descriptor at the end of the file, so these reads must go by the
    // offset they are given. At 69990 only 70000 - 69990 = 10 of the 16 bytes are left, and a
    // short count is the right answer.
    for (off_t offset : {off_t{0}, off_t{1}, off_t{65536}, off_t{69990}}) {
        char buffer[16];
        ssize_t n = platform::pread_some(in.get(), buffer, sizeof buffer, offset);
        std::size_t expected = std::min<std::size_t>(sizeof buffer, bytes.size() - static_cast<std::size_t>(offset));
        ASSERT_EQ(n, static_cast<ssize_t>(expected)) << offset;
        EXPECT_EQ(std::string(buffer, expected), bytes.substr(static_cast<std::size_t>(offset), expected));
    }
    char buffer[4];
    // Reading at the end or far past it gives 0, not an error.
    EXPECT_EQ(platform::pread_some(in.get(), buffer, sizeof buffer, 70000), 0);
    EXPECT_EQ(platform::pread_some(in.get(), buffer, sizeof buffer, 1 << 20), 0);
}

TEST(WindowsFiles, PathsThatOpenNothing) {
    testing::TempDir dir;
    EXPECT_FALSE(platform::open_for_reading(dir / "missing").valid());
    // The explicit length keeps the NUL in the name. A call that took it as a C string would see
    // only "a", so the path has to be refused with EINVAL before that.
    fs::path with_nul = (dir / "a").wstring() + std::wstring(L"\0b", 2);
    errno = 0;
    EXPECT_FALSE(platform::open_for_reading(with_nul).valid());
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace turnpost
