// Starting programs on Windows: the command line built from an argument vector must give the
// program back exactly those arguments, and the captured output, input, folder and exit code
// must be the program's.
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "platform/win32.hpp"
#include "windows/support.hpp"

namespace turnpost {
namespace {

namespace fs = std::filesystem;
using platform::win32::narrow;
using testing::helper;
using testing::split_nul;

// The probe's record: command line, its arguments, its folder.
struct Record {
    std::string line;
    // Starts with the program itself, so it can be compared with the whole vector a test passed
    // in.
    std::vector<std::string> argv;
    std::string folder;
};

// The first piece is the command line, the last the folder, and what lies between is the argument
// vector: line, probe.exe, "two words", folder gives two arguments. Fewer than two pieces give an
// empty record, which then fails the caller's comparison.
Record parse(const std::string& text) {
    std::vector<std::string> parts = split_nul(text);
    Record record;
    if (parts.size() < 2) return record;
    record.line = parts.front();
    record.folder = parts.back();
    record.argv.assign(parts.begin() + 1, parts.end() - 1);
    return record;
}

// Callers take begin() and end() from two separate calls, which is valid only because both return
// the same static vector.
const std::vector<std::string>& tricky_arguments() {
    static const std::vector<std::string> arguments = {
        "plain", "two words", "", "quote\"inside", "back\\slash", "trailing\\", "trailing space\\", "\\\\\"",
        "tab\there", "J\xc3\xb6rg \xf0\x9f\x98\x80", "\"", "a\\\\b c", "new\nline",
    };
    return arguments;
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const wchar_t* argument;
        const wchar_t* quoted;
    };
    for (const Case& c : std::vector<Case>{{L"plain", L"plain"},
                                           {L"", L"\"\""},
                                           {L"two words", L"\"two words\""},
                                           {L"a\\b", L"a\\b"},
                                           {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
                                           {L"end\\ ", L"\"end\\ \""},
                                           {L"end \\", L"\"end \\\\\""},
                                           {L"q\\\"", L"\"q\\\\\\\"\""},
                                           {L"https://x.example/a?b=1&c=(2)'%20", L"https://x.example/a?b=1&c=(2)'%20"}}) {
        EXPECT_EQ(platform::win32::quote_argument(c.argument), c.quoted) << narrow(c.argument);
    }
}

TEST(WindowsProcess, ArgumentsReachTheProgramByteForByte) {
    std::vector<std::string> argv = {narrow(helper(L"probe.exe").wstring())};
    argv.insert(argv.end(), tricky_arguments().begin(), tricky_arguments().end());
    platform::RunOptions options;
    options.capture = true;
    auto run = platform::run_and_wait(argv, options);
    ASSERT_TRUE(run.ok()) << run.error();
    // The probe ends with 7 here: a nonzero exit code is handed back as a result and does not make
    // the run an error.
    EXPECT_EQ(run->exit_code, 7);
    Record record = parse(run->out);
    EXPECT_EQ(record.argv, argv);
    // The first check covers what the program parsed, this one the raw line it was started with.
    EXPECT_EQ(record.line, narrow(platform::win32::command_line(argv)));
}

TEST(WindowsProcess, InputFolderAndBothOutputs) {
    testing::TempDir folder(L"turnpost-process-J\u00f6rg");
    platform::RunOptions options;
    options.capture = true;
    options.cwd = folder.path();
    // Given with a length because a plain literal would end at the NUL. The probe repeats its
    // input on standard error, so the comparison below covers input and error output at once, and
    // the line ending and the NUL must pass unchanged.
    options.input = std::string("line one\r\nline two\0 after a NUL", 30);
    auto run = platform::run_and_wait({narrow(helper(L"probe.exe").wstring())}, options);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->err, *options.input);
    EXPECT_EQ(parse(run->out).folder, narrow(folder.path().wstring()));

    // No input given: the program reads an empty standard input.
    options.input.reset();
    auto quiet = platform::run_and_wait({narrow(helper(L"probe.exe").wstring())}, options);
    ASSERT_TRUE(quiet.ok()) << quiet.error();
    EXPECT_EQ(quiet->err, "");
}

TEST(WindowsProcess, ProgramsThatCannotStart) {
    platform::RunOptions options;
    options.capture = true;
    auto missing = platform::run_and_wait({"C:\\no\\such\\program.exe"}, options);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("(os error"), std::string::npos) << missing.error();
    // An empty vector names no program. An argument with a NUL inside cannot be carried by a
    // command line, which ends at the first NUL, so it has to fail instead of reaching the program
    // as "a".
    EXPECT_FALSE(platform::run_and_wait({}, options).ok());
    EXPECT_FALSE(platform::run_and_wait({narrow(helper(L"probe.exe").wstring()), std::string("a\0b", 3)}, options).ok());
    EXPECT_FALSE(platform::start_detached({"C:\\no\\such\\program.exe"}).ok());
    EXPECT_FALSE(platform::start_detached({narrow(helper(L"probe.exe").wstring()), std::string("a\0b", 3)}).ok());
}

TEST(WindowsProcess, DetachedStartGivesTheSameArguments) {
    testing::TempDir out;
    fs::path record_file = out / "record";
    // A detached program's output is not captured, so the probe is told through the environment
    // where to write its record. The variable must be set before the start, since a child gets its
    // environment when it is created.
    testing::ScopedEnv record(L"TURNPOST_PROBE_RECORD", record_file.wstring());
    std::vector<std::string> argv = {narrow(helper(L"probe.exe").wstring())};
    argv.insert(argv.end(), tricky_arguments().begin(), tricky_arguments().end());
    Status started = platform::start_detached(argv);
    ASSERT_TRUE(started.ok()) << started.error();
    // start_detached does not wait for the program to end, so the record may not be there yet and
    // has to be waited for.
    EXPECT_EQ(parse(testing::wait_for_file(record_file)).argv, argv);
}

}  // namespace
}  // namespace turnpost
