/*
 * Starts small shell scripts through start_installer and reads back what they recorded, to check
 * where an installer runs from, with which arguments and from which bytes. The scripts come from
 * fake_installer, which writes to a temporary name and renames it at the end, so wait_for_file
 * sees either no record or a whole one. Each test passes its own empty root folder, and what that
 * folder holds afterwards shows what was kept or removed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "update/installer.hpp"
#include "update/programs.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;

using testing::fake_installer;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Installer, PassiveModeArguments) {
    EXPECT_EQ(installer_arguments("passive"), (std::vector<std::string>{"/passive", "/update"}));
}

TEST(Installer, StartsTheVerifiedBytesFromAPrivateFolder) {
    TempDir root;
    TempDir out;
    std::string record = out / "record";
    std::string script = fake_installer(record);
    Status started = start_installer(bytes(script), {"/passive", "/update", "two words"}, root.path().string());
    ASSERT_TRUE(started.ok()) << started.error();
    std::string recorded = testing::wait_for_file(record);

    // The private folder's name is not known beforehand, so it is found by listing the root.
    std::vector<fs::path> folders(fs::directory_iterator(root.path()), fs::directory_iterator());
    ASSERT_EQ(folders.size(), 1u);
    std::string installer = (folders[0] / "turnpost-installer").string();
    EXPECT_EQ(recorded, installer + "\n700\n/passive\n/update\ntwo words\n");
    EXPECT_EQ(read_text(installer), script);
    struct stat st {};
    ASSERT_EQ(::stat(folders[0].c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be owner
    // access alone.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Installer, FailureLeavesNothingBehind) {
    TempDir root;
    // Bytes that are no program: the start fails and the folder goes again.
    Status started = start_installer(bytes("not a program"), {"/passive"}, root.path().string());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().rfind("The installer could not be started: ", 0), 0u) << started.error();
    EXPECT_TRUE(fs::is_empty(root.path()));

    // No folder can be made where a file stands.
    testing::write_file(root / "file", "x");
    Status no_folder = start_installer(bytes("#!/bin/sh\n"), {}, root / "file");
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.error().rfind("Could not make a folder for the installer: ", 0), 0u) << no_folder.error();
}

}  // namespace
}  // namespace turnpost
