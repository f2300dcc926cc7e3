// Starting a verified installer on Windows: through the shell's "open", from a new folder of its
// own, with the installer's arguments; nothing is left behind when it cannot start.
#include <gtest/gtest.h>

#include "platform/win32.hpp"
#include "update/installer.hpp"
#include "windows/support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using platform::win32::narrow;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(WindowsInstaller, StartsTheVerifiedBytesFromAFolderOfItsOwn) {
    testing::TempDir root;
    testing::TempDir out;
    fs::path record_file = out / "record";
    testing::ScopedEnv record(L"TURNPOST_PROBE_RECORD", record_file.wstring());
    std::string program = testing::read_file(testing::helper(L"probe.exe"));
    ASSERT_FALSE(program.empty());
    std::vector<std::string> arguments = installer_arguments("passive");
    arguments.push_back("two words");
    Status started = start_installer(bytes_of(program), arguments, narrow(root.path().wstring()));
    ASSERT_TRUE(started.ok()) << started.error();
    std::vector<std::string> parts = testing::split_nul(testing::wait_for_file(record_file));

    std::vector<fs::path> folders(fs::directory_iterator(root.path()), fs::directory_iterator());
    ASSERT_EQ(folders.size(), 1u);
    fs::path installer = folders[0] / "turnpost-installer.exe";
    EXPECT_TRUE(testing::read_file(installer) == program);
    ASSERT_GE(parts.size(), 3u);
    std::vector<std::string> argv(parts.begin() + 2, parts.end() - 1);
    EXPECT_EQ(argv, (std::vector<std::string>{"/passive", "/update", "two words"}));
    EXPECT_TRUE(fs::equivalent(fs::path(platform::win32::widen(parts[1])), installer)) << parts[1];
}

TEST(WindowsInstaller, FailureLeavesNothingBehind) {
    testing::TempDir root;
    // Bytes that are no program: the shell refuses them and the folder goes again.
    Status started = start_installer(bytes_of("not a program"), {"/passive"}, narrow(root.path().wstring()));
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().rfind("The installer could not be started: ", 0), 0u) << started.error();
    EXPECT_TRUE(fs::is_empty(root.path()));

    // No folder can be made inside a file.
    { std::ofstream(root / "file") << "x"; }
    Status no_folder = start_installer(bytes_of("x"), {}, narrow((root / "file").wstring()));
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().rfind("Could not make a folder for the installer: ", 0), 0u) << no_folder.error();
}

}  // namespace
}  // namespace turnpost
