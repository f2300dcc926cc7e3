#pragma once
// What the running application lends to the commands that need it (check_update,
// install_update, pick_car_file). The shell fills it in; tests put fakes in its place.
#include <functional>
#include <string>

#include "platform/file_dialog.hpp"

namespace turnpost {

struct AppHandle {
    std::string version;                     // the running version
    std::function<void(int)> exit_process;   // ends the process at once with the code
    FileDialog open_file_dialog;             // the native open-file dialog
};

}  // namespace turnpost
