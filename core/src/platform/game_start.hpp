#pragma once
// Starting the game with a raw command line, and the elevated start the shell offers.
#include <filesystem>
#include <functional>
#include <string>

namespace turnpost::platform {

struct RawStart {
    std::filesystem::path program;  // the game's executable
    std::filesystem::path folder;   // its current folder
    std::string arguments;          // the argument text, passed on exactly as it is (UTF-8)
};

struct StartOutcome {
    enum class Kind { started, elevation_required, failed };
    Kind kind = Kind::failed;
    std::string error;  // for failed: the system's display text
};

// The two ways of starting the game, replaceable by tests.
struct GameStarter {
    // Create the process: command line = the program path in double quotes, one space, and the
    // argument text; no waiting for the game.
    std::function<StartOutcome(const RawStart&)> create;
    // The shell's "runas" start; answers the shell's result code (above 32 means started).
    std::function<long long(const RawStart&)> runas;
};

// The starter of this platform: CreateProcessW and ShellExecuteW on Windows; on Linux the same
// calls under Wine, made by the embedded launcher program.
GameStarter system_game_starter();

}  // namespace turnpost::platform
