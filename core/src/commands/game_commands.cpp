// The game integration's commands: finding and listing the installation, the car files, the
// series files, the race launch, the administrator check and opening links.
#include <optional>
#include <string>
#include <vector>

#include "bridge/records.hpp"
#include "commands/answers.hpp"
#include "commands/table.hpp"
#include "game/admin_check.hpp"
#include "game/car_files.hpp"
#include "game/game_dir.hpp"
#include "game/launch.hpp"
#include "game/links.hpp"
#include "game/names.hpp"
#include "game/series_archive.hpp"

namespace turnpost {

namespace {

// Starting from Json::array() makes an empty list reach the page as [], where a default Json would
// be null.
Json names_json(const std::vector<std::string>& names) {
    Json array = Json::array();
    for (const auto& name : names) array.push_back(name);
    return array;
}

}  // namespace

// Handlers read their arguments before they act, so a Refusal leaves nothing half done. The
// entries marked async are the ones that hand work to ctx.runtime.blocking, which holds the
// calling thread until the job ends.
CommandList game_commands() {
    return {
        {"open_url", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return null_or_error(open_url(args.string("url"))); }},
        {"list_series", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return names_json(list_series(args.string("gameDir"))); }},
        {"list_tracks", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return names_json(list_tracks(args.string("gameDir"))); }},
        {"list_players", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer {
             return names_json(list_players(args.string("gameDir")));
         }},
        {"launch_nr2003", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer {
             // The fields are read one statement at a time, so the first bad one in this order is
             // the one reported, and launch_nr2003 runs only when all could be read.
             LaunchRequest request;
             request.game_dir = args.string("gameDir");
             request.ip = args.string("ip");
             // A port above 65535 is refused by u16 and never wraps to a different port.
             request.port = args.u16("port");
             request.mod_name = args.string("modName");
             request.sierra = args.u32("sierra");
             request.player = args.string("player");
             request.password = args.string("password");
             // A missing or null value counts as false; anything else that is not a boolean, such
             // as the string "true", is still refused.
             request.hbr = args.opt_bool("hbr").value_or(false);
             return null_or_error(launch_nr2003(request));
         }},
        {"read_car_file", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return bytes_or_error(read_car_file(args.string("path"))); }},
        {"detect_game_dir", Kind::sync,
         [](const ArgReader&, const Context&) -> Answer { return string_or_null(detect_game_dir()); }},
        {"read_series_entry", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer {
             // Read into locals because C++ leaves the order of evaluating function arguments
             // open; reading them inside the call would make it uncertain which bad argument is
             // reported first.
             std::string game_dir = args.string("gameDir");
             std::string mod_name = args.string("modName");
             std::string name = args.string("name");
             return bytes_or_error(read_series_entry(game_dir, mod_name, name));
         }},
        {"nr2003_needs_admin", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer { return Json(nr2003_needs_admin(args.string("gameDir"))); }},
        {"scan_cars", Kind::async,
         [](const ArgReader& args, const Context& ctx) -> Answer {
             std::string game_dir = args.string("gameDir");
             std::string mod_name = args.string("modName");
             // The mod name is checked before any blocking work starts.
             if (auto folder = cars_dir(game_dir, mod_name); !folder) return std::move(folder).take_error();
             // Capturing the locals by reference works because blocking returns only after the job
             // has finished. If the scan throws, the result is an error text that names this job.
             auto cars = ctx.runtime.blocking("car folder scan", [&] { return scan_cars(game_dir, mod_name); });
             if (!cars) return std::move(cars).take_error();
             Json array = Json::array();
             for (const auto& car : cars.value()) array.push_back(to_json(car));
             // A scan that finds no cars answers an empty array, not null.
             return array;
         }},
        {"pick_car_file", Kind::async,
         [](const ArgReader& args, const Context& ctx) -> Answer {
             std::string game_dir = args.string("gameDir");
             std::string mod_name = args.string("modName");
             FileDialogRequest request = car_file_dialog(game_dir, mod_name);
             // This refers to the dialog held by the context, which stays in use for as long as
             // the call waits, until the user closes the dialog.
             const FileDialog& dialog = ctx.app.open_file_dialog;
             auto picked = ctx.runtime.blocking("file dialog", [&] { return dialog(request); });
             // This is the case where the dialog job itself failed, for instance by throwing, and
             // the page gets an error text.
             if (!picked) return std::move(picked).take_error();
             // When picked_car_file yields no path the answer is null, which the page can tell
             // from an error.
             return string_or_null(picked_car_file(picked.value()));
         }},
    };
}

}  // namespace turnpost
