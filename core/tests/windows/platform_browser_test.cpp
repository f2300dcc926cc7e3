// Opening a link on Windows: rundll32 gets the URL as one argument and hands it to the program
// registered for https, here a stand-in that records how it was started.
#include <gtest/gtest.h>

#include "platform/browser.hpp"
#include "platform/process.hpp"
#include "platform/win32.hpp"
#include "windows/support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using platform::win32::narrow;
using platform::win32::system_program;

// A URL with every kind of character a link may hold besides letters and digits.
const std::string kUrl = "https://league.example/a/b-c_d.e~f?x=1&y=(2)+'3'*4,5;z=%20#frag[0]!$@:";

const std::string kHttpsCommand = "HKLM\\Software\\Classes\\https\\shell\\open\\command";

void run_reg(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {narrow(system_program(L"reg.exe"))};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    platform::RunOptions options;
    options.capture = true;
    auto ran = platform::run_and_wait(argv, options);
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(ran->exit_code, 0) << ran->out << ran->err;
}

std::vector<std::string> recorded_arguments(const std::string& record) {
    std::vector<std::string> parts = testing::split_nul(record);
    if (parts.size() < 2) return {};
    return std::vector<std::string>(parts.begin() + 1, parts.end() - 1);
}

// The handler registered for https in the machine's classes: the data of the key's default value.
std::string https_handler() {
    platform::RunOptions options;
    options.capture = true;
    auto ran = platform::run_and_wait({narrow(system_program(L"reg.exe")), "query", kHttpsCommand, "/ve"}, options);
    if (!ran.ok()) return {};
    static const std::string kSeparator = "    REG_SZ    ";
    auto at = ran->out.find(kSeparator);
    if (at == std::string::npos) return {};
    auto end = ran->out.find("\r\n", at);
    return ran->out.substr(at + kSeparator.size(), end == std::string::npos ? std::string::npos : end - at - kSeparator.size());
}

TEST(WindowsBrowser, TheUrlReachesTheProgramRegisteredForHttps) {
    testing::TempDir out;
    fs::path record_file = out / "record";
    testing::ScopedEnv record(L"TURNPOST_PROBE_RECORD", record_file.wstring());
    const std::string probe = narrow(testing::helper(L"probe.exe").wstring());
    // Wine's shell takes the handler from the machine's classes only: the stand-in goes there
    // (in the tests' own prefix), and the prefix's own handler comes back afterwards.
    const std::string original = https_handler();
    ASSERT_FALSE(original.empty()) << "no handler is registered for https";
    run_reg({"add", kHttpsCommand, "/ve", "/t", "REG_SZ", "/d", "\"" + probe + "\" \"%1\"", "/f"});
    ASSERT_EQ(https_handler(), "\"" + probe + "\" \"%1\"");

    Status opened = platform::open_in_browser(kUrl);
    std::string recorded = opened.ok() ? testing::wait_for_file(record_file) : std::string();
    run_reg({"add", kHttpsCommand, "/ve", "/t", "REG_SZ", "/d", original, "/f"});
    ASSERT_TRUE(opened.ok()) << opened.error();
    std::vector<std::string> argv = recorded_arguments(recorded);
    ASSERT_EQ(argv.size(), 2u) << recorded;
    EXPECT_EQ(argv[1], kUrl);
}

TEST(WindowsBrowser, RundllGetsTheUrlAsOneArgument) {
    // The command line the browser layer starts, with the probe in rundll32's place.
    std::vector<std::string> argv = {narrow(system_program(L"rundll32.exe")), "url.dll,FileProtocolHandler", kUrl};
    EXPECT_EQ(narrow(platform::win32::command_line(argv)), argv[0] + " url.dll,FileProtocolHandler " + kUrl);
    testing::TempDir out;
    fs::path record_file = out / "record";
    testing::ScopedEnv record(L"TURNPOST_PROBE_RECORD", record_file.wstring());
    argv[0] = narrow(testing::helper(L"probe.exe").wstring());
    ASSERT_TRUE(platform::start_detached(argv).ok());
    EXPECT_EQ(recorded_arguments(testing::wait_for_file(record_file)), argv);
}

}  // namespace
}  // namespace turnpost
