/*
 * Turns a request to join a race server into a running game: the values are checked, built into
 * one command line of quoted options and handed to a starter. The checks run before the line is
 * built, because launch_arguments inserts each value without escaping. An ordinary start is tried
 * first, and the elevated one follows only when the starter reports neither success nor failure.
 */
#include "game/launch.hpp"

#include <filesystem>

#include "game/file_names.hpp"
#include "game/names.hpp"

namespace turnpost {

namespace fs = std::filesystem;

bool is_ipv4(std::string_view text) {
    if (text.empty() || text.size() > 15) return false;
    int parts = 0;
    std::size_t i = 0;
    for (;;) {
        std::size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + (text[i++] - '0');
        std::size_t digits = i - start;
        // At most three digits were read, so value stays at 999 or below and cannot overflow. A
        // fourth digit is refused further down, where a dot is expected.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

std::string launch_arguments(const LaunchRequest& r) {
    auto option = [](std::string_view path, std::string_view value) {
        std::string text = "-ko\"";
        text += path;
        text += ':';
        text += value;
        text += '"';
        return text;
    };
    std::string line = option("0:CLIENT:via_ip", r.ip);
    for (const auto& text : {option("10:player", r.player), option("20:Personal Information:series", r.mod_name),
                             option("0:CLIENT:to_ip", r.ip),
                             option("0:Communications:net_server_port", std::to_string(r.port)),
                             option("0:CLIENT:to_sierra", std::to_string(r.sierra)),
                             option("20:CLIENT:password", r.password)}) {
        line += ' ';
        line += text;
    }
    if (r.hbr) {
        for (const auto& text : {option("0:Communications:net_mdm_client_send_every", "1"),
                                 option("0:Communications:net_mdm_server_send_every", "1"),
                                 option("0:Communications:net_lan_server_send_every", "1"),
                                 option("0:Communications:net_lan_client_send_every", "1"),
                                 option("0:Communications:net_use_mdm_bandwidth_for_tcp_ip", "0")}) {
            line += ' ';
            line += text;
        }
    }
    return line;
}

Status launch_nr2003(const LaunchRequest& request, const platform::GameStarter& starter) {
    if (!is_ipv4(request.ip)) return fail("Bad server address");
    if (auto ok = check_name(request.mod_name); !ok) return ok;
    if (auto ok = check_nr2003_text(request.player); !ok) return ok;
    if (auto ok = check_nr2003_text(request.password); !ok) return ok;
    fs::path program = fs::path(request.game_dir) / "NR2003.exe";
    if (!is_file(program)) return fail("NR2003.exe not found in " + request.game_dir);

    platform::RawStart start{program, fs::path(request.game_dir), launch_arguments(request)};
    platform::StartOutcome outcome = starter.create(start);
    using Kind = platform::StartOutcome::Kind;
    if (outcome.kind == Kind::started) return {};
    if (outcome.kind == Kind::failed) return fail(outcome.error);

    // Windows answered that the game must run as administrator: one start through the shell's
    // "runas", which shows the elevation prompt.
    start.program = lossy_name(program);
    long long result = starter.runas(start);
    // The result follows the ShellExecute convention: above 32 means started, and 5 is access
    // denied, which a declined prompt gives.
    if (result > 32) return {};
    if (result == 5) return fail("NR2003 needs administrator rights and the Windows prompt was declined.");
    return fail("Windows couldn't start NR2003 as administrator (error " + std::to_string(result) + ").");
}

Status launch_nr2003(const LaunchRequest& request) { return launch_nr2003(request, platform::system_game_starter()); }

}  // namespace turnpost
