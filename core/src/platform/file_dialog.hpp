#pragma once
// The native open-file dialog, as the commands see it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace turnpost {

struct FileDialogRequest {
    std::string title;
    std::string filter_name;              // e.g. "NR2003 car file"
    std::vector<std::string> extensions;  // without the dot, matched ignoring case
    std::string start_dir;                // empty: the dialog's own default
};

// Shows the dialog and waits until the user answers: the picked path, or nothing when cancelled.
// Safe to call from any thread except the main thread.
using FileDialog = std::function<std::optional<std::string>(const FileDialogRequest&)>;

}  // namespace turnpost
