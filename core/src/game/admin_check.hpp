#pragma once
// Whether the game will ask for administrator rights when it starts.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace turnpost {

inline constexpr const char* kLayersKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// What the check asks of the system; tests replace parts of it.
struct AdminProbe {
    std::function<bool()> is_user_an_admin;
    std::function<std::optional<std::string>(const std::string& key)> reg_query;
    // The Windows form of the game folder; nothing keeps the folder as passed.
    std::function<std::optional<std::string>(const std::string& path)> windows_path;
};

AdminProbe system_admin_probe();

// The game's NR2003.exe as the compatibility layers name it, lower-cased for comparing.
std::string layer_path(std::string_view game_dir_windows_form);

// Whether `reg query` output marks the program at `lower_path` with RUNASADMIN.
bool layers_mark_admin(std::string_view reg_output, std::string_view lower_path);

// True when the compatibility layers (HKCU, then HKLM) mark <gameDir>/NR2003.exe to run as
// administrator and this program is not running as administrator. Never fails.
bool nr2003_needs_admin(const std::string& game_dir, const AdminProbe& probe);
bool nr2003_needs_admin(const std::string& game_dir);

}  // namespace turnpost
