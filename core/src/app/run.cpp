// Start-up: the command handler, the configuration (built on a thread of its own with a large
// stack), the window and the event loop on the main thread.
#include "app/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "app/config_thread.hpp"
#include "app/shell.hpp"
#include "commands/table.hpp"

namespace turnpost::app {

namespace {

constexpr int kStartupFailed = 101;

int report(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return kStartupFailed;
}

// Ends the process at once: the runtime's threads may be busy and are never joined.
[[noreturn]] void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

}  // namespace

int run(int argc, char** argv) {
    // The only handler of the page's commands; the update and file-dialog services reach the
    // commands through the application handle below.
    const CommandList table = command_table();
    const bool automation = test_build::wants_automation(argc, argv);

    std::optional<AppConfig> config;
    std::string build_failure;
    Status thread = run_on_own_thread(kConfigStackBytes, "tp-config", [&] {
        try {
            config.emplace(generated_context());
        } catch (const std::exception& e) {
            build_failure = e.what();
        } catch (...) {
            build_failure = "unknown error";
        }
    });
    if (!thread) return report("unable to create thread with 8MiB stack: " + thread.error());
    if (!config) {
        report("building the application configuration failed: " + build_failure);
        end_process(kStartupFailed);
    }

    if (!gtk_init_check(nullptr, nullptr)) {
        return report("error while running Turnpost: cannot open display (GTK could not be initialised)");
    }
    // These live as long as the process; the process ends without tearing them down.
    auto* shell = new Shell{*config, table};
    Status window = create_window(*shell, automation);
    if (!window) return report("error while running Turnpost: " + window.error());

    auto* runtime = new Runtime();
    auto* app = new AppHandle{config->version, [](int code) { end_process(code); },
                              native_file_dialog(&shell->window)};
    shell->commands = new Context{*runtime, *app};

    show_window(*shell);
    gtk_main();
    return 0;
}

}  // namespace turnpost::app
