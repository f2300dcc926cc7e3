/*
 * Finds the game's folder and lists what it holds. detect_game_dir tries a fixed set of install
 * paths and takes the first that contains NR2003.exe. The functions for series, tracks and players
 * share list_folders, which gathers subfolder names, filters them with the caller's test and
 * passes them to sort_names. A folder that cannot be opened gives an empty list.
 */
#include "game/game_dir.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "game/file_names.hpp"
#include "game/names.hpp"
#include "platform/drives.hpp"

namespace turnpost {

namespace fs = std::filesystem;

std::vector<fs::path> game_dir_candidates(const DriveRoot& drive_root) {
    static const std::vector<std::vector<const char*>> kPrefixes = {
        {"Papyrus"}, {"Program Files (x86)", "Papyrus"}, {"Program Files", "Papyrus"}, {"Sierra"}, {"Games"}};
    std::vector<fs::path> candidates;
    // The drive is the outer loop, so the five places on C come before those on D. 3 drives with 5
    // prefixes give 15 candidates.
    for (char drive : {'C', 'D', 'E'}) {
        for (const auto& prefix : kPrefixes) {
            fs::path candidate = drive_root(drive);
            for (const char* part : prefix) candidate /= part;
            candidates.push_back(candidate / "NASCAR Racing 2003 Season");
        }
    }
    return candidates;
}

std::optional<std::string> detect_game_dir(const DriveRoot& drive_root) {
    for (const auto& candidate : game_dir_candidates(drive_root)) {
        if (is_file(candidate / "NR2003.exe")) return lossy_name(candidate);
    }
    return std::nullopt;
}

std::optional<std::string> detect_game_dir() { return detect_game_dir(platform::drive_root); }

void sort_names(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // The lower-cased key is finished before the pair takes over name, since std::move is just a
    // cast and the move happens inside emplace_back. Each key is made once, not again at each
    // comparison.
    for (auto& name : names) keyed.emplace_back(unicode_lower(name), std::move(name));
    // Stable, so names that differ only in case keep the order they came in. Beta, alpha becomes
    // alpha, Beta.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& entry : keyed) names.push_back(std::move(entry.second));
}

namespace {

// The names of the folders in <gameDir>/<sub>, in listing order, that `keep` accepts, sorted.
template <class Keep>
std::vector<std::string> list_folders(const std::string& game_dir, const char* sub, Keep keep) {
    std::vector<std::string> names;
    const fs::path folder = fs::path(game_dir) / sub;
    if (holds_nul(folder)) return names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!is_folder(it->path())) continue;
        std::string name = lossy_name(it->path().filename());
        // Tested after lossy_name, so keep judges the same text that goes into the list.
        if (keep(name)) names.push_back(std::move(name));
    }
    sort_names(names);
    return names;
}

}  // namespace

std::vector<std::string> list_series(const std::string& game_dir) {
    return list_folders(game_dir, "series", [](const std::string& name) { return check_name(name).ok(); });
}

std::vector<std::string> list_tracks(const std::string& game_dir) {
    return list_folders(game_dir, "tracks", [](const std::string& name) { return name.empty() || name[0] != '.'; });
}

std::vector<std::string> list_players(const std::string& game_dir) {
    return list_folders(game_dir, "players",
                        [](const std::string& name) { return !name.empty() && check_nr2003_text(name).ok(); });
}

}  // namespace turnpost
