// The administrator check's two sources on Windows: IsUserAnAdmin, and the compatibility layers
// as the real `reg` program prints them.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/admin.hpp"
#include "platform/process.hpp"
#include "platform/registry.hpp"
#include "platform/win32.hpp"

namespace turnpost {
namespace {

using platform::win32::narrow;
using platform::win32::system_program;

constexpr const char* kLayers = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Whether this process's token holds the Administrators group enabled, asked another way.
bool in_administrators_group() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins)) {
        return false;
    }
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
    return member != FALSE;
}

TEST(WindowsAdmin, IsUserAnAdminAnswersAsTheTokenDoes) {
    EXPECT_EQ(platform::is_user_an_admin(), in_administrators_group());
    if (under_wine()) {
        EXPECT_TRUE(platform::is_user_an_admin()) << "under Wine every user counts as administrator";
    }
}

// `reg add`, through the same process layer, with the data given.
void add_layer(const std::string& hive, const std::string& program, const std::string& data) {
    platform::RunOptions options;
    options.capture = true;
    auto added = platform::run_and_wait(
        {narrow(system_program(L"reg.exe")), "add", hive + kLayers, "/v", program, "/t", "REG_SZ", "/d", data, "/f"},
        options);
    ASSERT_TRUE(added.ok()) << added.error();
    ASSERT_EQ(added->exit_code, 0) << added->out << added->err;
}

TEST(WindowsRegistry, RegQueryPrintsTheLayersAsTheCheckReadsThem) {
    const std::string game = "C:\\Papyrus\\NASCAR Racing 2003 Season\\NR2003.exe";
    const std::string other = "C:\\Games\\Other Game\\NR2003.exe";
    add_layer("HKCU", game, "~ RUNASADMIN");
    add_layer("HKLM", other, "~ HIGHDPIAWARE RUNASADMIN");

    // Value lines: indentation, the value name, four spaces, REG_SZ, four spaces, the data.
    auto user = platform::reg_query(std::string("HKCU") + kLayers);
    ASSERT_TRUE(user.has_value());
    EXPECT_NE(user->find("    " + game + "    REG_SZ    ~ RUNASADMIN\r\n"), std::string::npos) << *user;
    EXPECT_EQ(user->find(other), std::string::npos) << *user;
    auto machine = platform::reg_query(std::string("HKLM") + kLayers);
    ASSERT_TRUE(machine.has_value());
    EXPECT_NE(machine->find("    " + other + "    REG_SZ    ~ HIGHDPIAWARE RUNASADMIN\r\n"), std::string::npos)
        << *machine;

    // A key that is not there still answers (its message), and holds no value line.
    auto missing = platform::reg_query("HKCU\\Software\\Turnpost Tests\\No Such Key");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->find("REG_SZ"), std::string::npos) << *missing;
}

TEST(WindowsRegistry, AWindowsPathIsItsOwnWindowsForm) {
    EXPECT_EQ(platform::windows_path("C:\\Papyrus\\NASCAR Racing 2003 Season"), "C:\\Papyrus\\NASCAR Racing 2003 Season");
}

}  // namespace
}  // namespace turnpost
