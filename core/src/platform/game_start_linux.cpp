// Starting the game under Wine. Wine would re-quote an argument vector, so the game is started by
// our own small Windows program (embedded in this library), which reads the program, the folder
// and the raw argument text from its standard input and calls CreateProcessW (or ShellExecuteW
// with "runas") itself. It reports the outcome in a result file in a private temporary folder.
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/game_start.hpp"
#include "platform/process.hpp"
#include "platform/wine_launcher_blob.hpp"

namespace turnpost::platform {

namespace fs = std::filesystem;

namespace {

// A private folder removed with everything in it when it goes out of scope.
class PrivateFolder {
public:
    PrivateFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "turnpost-launch-XXXXXX").string();
        if (ec) pattern = "/tmp/turnpost-launch-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct LauncherRun {
    bool ran = false;
    std::string error;   // when the launcher could not be run
    std::string result;  // the result file's text (empty when it wrote none)
    int exit_code = -1;
};

LauncherRun run_launcher(const std::string& mode, const RawStart& start) {
    LauncherRun run;
    PrivateFolder folder;
    if (folder.path().empty()) {
        run.error = "Couldn't make a temporary folder for the game launcher";
        return run;
    }
    fs::path exe = folder.path() / "turnpost-launcher.exe";
    fs::path result = folder.path() / "result";
    {
        std::ofstream out(exe, std::ios::binary);
        std::string_view bytes = wine_launcher_exe();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            run.error = "Couldn't write the game launcher to " + exe.string();
            return run;
        }
    }
    std::string request = mode;
    for (const std::string& field : {start.program.string(), start.folder.string(), result.string(), start.arguments}) {
        // The fields are separated by NUL bytes: one inside a field would shift the rest.
        if (field.find('\0') != std::string::npos) {
            run.error = "Couldn't start NR2003: a path or argument holds a NUL byte";
            return run;
        }
        request.push_back('\0');
        request += field;
    }
    RunOptions options;
    options.input = std::move(request);
    auto wine = run_and_wait({"wine", exe.string()}, options);
    if (!wine) {
        run.error = "Couldn't start Wine: " + wine.error();
        return run;
    }
    run.ran = true;
    run.exit_code = wine->exit_code;
    std::ifstream in(result, std::ios::binary);
    run.result.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

StartOutcome failed(std::string text) { return StartOutcome{StartOutcome::Kind::failed, std::move(text)}; }

StartOutcome wine_create(const RawStart& start) {
    LauncherRun run = run_launcher("create", start);
    if (!run.ran) return failed(run.error);
    if (run.result == "started") return StartOutcome{StartOutcome::Kind::started, {}};
    if (run.result == "elevation") return StartOutcome{StartOutcome::Kind::elevation_required, {}};
    if (run.result.rfind("error\n", 0) == 0) return failed(run.result.substr(6));
    return failed("Wine couldn't start NR2003 (exit status " + std::to_string(run.exit_code) + ")");
}

long long wine_runas(const RawStart& start) {
    LauncherRun run = run_launcher("runas", start);
    if (run.ran && run.result.rfind("runas ", 0) == 0) {
        try {
            return std::stoll(run.result.substr(6));
        } catch (const std::exception&) {
        }
    }
    return 0;  // the shell's "out of resources" answer: not started
}

}  // namespace

GameStarter system_game_starter() { return GameStarter{wine_create, wine_runas}; }

}  // namespace turnpost::platform
