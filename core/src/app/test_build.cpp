// Test build only: automation for WebKitWebDriver (started with "--automation") and trust in the
// test servers' certificate for the test hosts. The product is built with product_build.cpp.
#include <string>
#include <string_view>

#include "app/shell.hpp"
#include "config/build_config.hpp"

namespace turnpost::app::test_build {

namespace {

// Gives the driver the view already showing the app instead of making a new one. The view is read
// from the shell when the signal fires, so it may be created after configure_context has run.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->view;
}

// Describes the app to the driver and connects the view lookup for this session; `data` is the
// Shell from configure_context.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(build::kProductName).c_str());
    webkit_application_info_set_version(info, build::kVersionMajor, build::kVersionMinor, build::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

// A close requested for the view takes the whole window with it; the check covers a window not yet
// created.
void on_view_close(WebKitWebView*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (shell->window) gtk_widget_destroy(shell->window);
}

// The server certificate made beside the test certificate authority.
GTlsCertificate* test_server_certificate() {
    // Swaps the file name and keeps the folder: "/certs/ca.pem" gives "/certs/server.pem". Without
    // a folder in the path, or when the file cannot be loaded, the result is null and no
    // certificate is allowed.
    std::string ca(build::kExtraCaFile);
    auto slash = ca.rfind('/');
    if (ca.empty() || slash == std::string::npos) return nullptr;
    std::string server = ca.substr(0, slash + 1) + "server.pem";
    return g_tls_certificate_new_from_file(server.c_str(), nullptr);
}

std::string host_of(std::string_view host_port) {
    // "host:8443" gives "host"; with no colon the whole text is kept.
    return std::string(host_port.substr(0, host_port.rfind(':')));
}

}  // namespace

bool wants_automation(int argc, char** argv) {
    // Starts at 1 to skip the program name; the option must match exactly.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation") return true;
    }
    return false;
}

void configure_context(WebKitWebContext* context, Shell& shell, bool automation) {
    // Done with or without automation, for exactly these two hosts.
    if (GTlsCertificate* certificate = test_server_certificate()) {
        for (const auto& host : {host_of(build::kApiHost), host_of(build::kSiteHost)}) {
            webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        }
        g_object_unref(certificate);
    }
    if (!automation) return;
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The shell is passed by address and must outlive the context's signals.
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

void configure_view(Shell& shell, bool automation) {
    if (automation) g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
}

}  // namespace turnpost::app::test_build
