#pragma once
// The Linux desktop shell: one GTK window holding one WebKitGTK web view that shows the embedded
// web client and carries the page bridge.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/config.hpp"
#include "bridge/result.hpp"
#include "commands/table.hpp"

namespace turnpost::app {

struct Shell {
    const AppConfig& config;
    const CommandList& table;
    const Context* commands = nullptr;  // set once the application handle exists
    WebKitWebContext* web_context = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
};

// Sets up the web context (data folders, the app's scheme, the page interface script), creates
// the view and starts loading the start page, then creates the window around it. The test build's automation hooks
// join here when `automation` is set.
Status create_window(Shell& shell, bool automation);

// Shows the window.
void show_window(Shell& shell);

// The app's URI scheme: embedded assets, the page bridge's calls and the version query.
void handle_scheme_request(WebKitURISchemeRequest* request, Shell& shell);

// A command call: reads its body, dispatches it, delivers its progress messages and finishes
// it on the main thread once its answer and every progress message before it have arrived.
void handle_call(WebKitURISchemeRequest* request, Shell& shell, std::string command);

// Finishes a scheme request with a status, a content type, extra headers and a body.
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                    std::vector<std::uint8_t> body, const char* csp = nullptr);

// The real open-file dialog (GtkFileChooserNative, run on the main loop).
FileDialog native_file_dialog(GtkWidget* const* window);

// The test build's extras (automation, the test hosts' certificate); nothing in the product.
namespace test_build {
bool wants_automation(int argc, char** argv);
void configure_context(WebKitWebContext* context, Shell& shell, bool automation);
void configure_view(Shell& shell, bool automation);
}  // namespace test_build

}  // namespace turnpost::app
