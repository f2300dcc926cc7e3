#pragma once
// Finding the game installation and listing its series, tracks and player profiles.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace turnpost {

// Where a drive letter's root lives (the platform's drive_root by default).
using DriveRoot = std::function<std::filesystem::path(char letter)>;

// The fifteen usual places, drives C, D, E outside and the five folders inside, each joined with
// "NASCAR Racing 2003 Season".
std::vector<std::filesystem::path> game_dir_candidates(const DriveRoot& drive_root);

// The first candidate holding a file NR2003.exe, or nothing.
std::optional<std::string> detect_game_dir(const DriveRoot& drive_root);
std::optional<std::string> detect_game_dir();

// Folder names under series/, tracks/ and players/, filtered and sorted by their lower-cased
// form. Never fail: an unreadable folder lists nothing.
std::vector<std::string> list_series(const std::string& game_dir);
std::vector<std::string> list_tracks(const std::string& game_dir);
std::vector<std::string> list_players(const std::string& game_dir);

// Stable sort by the Unicode lower-case form, compared as UTF-8 bytes.
void sort_names(std::vector<std::string>& names);

}  // namespace turnpost
