// The window, its web view and the web context behind it.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <string>

#include "app/assets.hpp"
#include "app/bridge_request.hpp"
#include "app/embedded.hpp"
#include "app/shell.hpp"
#include "config/build_config.hpp"

namespace turnpost::app {

namespace {

// The text has to equal an embedded path exactly, because shell_asset compares whole strings.
// Without this asset create_window fails, whereas an absent icon is merely left out.
constexpr std::string_view kPageInterface = "src/app/page/page_api.js";
constexpr std::array<std::string_view, 7> kIcons{"icons/icon-16.png", "icons/icon-24.png",  "icons/icon-32.png",
                                                 "icons/icon-48.png", "icons/icon-64.png",  "icons/icon-128.png",
                                                 "icons/icon-256.png"};

// The first exact match wins. A nullptr means there is no such asset, and both callers test for it
// before they decompress.
const EmbeddedAsset* shell_asset(std::string_view path) {
    for (const auto& asset : shell_assets()) {
        if (asset.path == path) return &asset;
    }
    return nullptr;
}

// Builds the icon list from whichever sizes can be found, decompressed and decoded; a size that
// fails is skipped. The result is null, GLib's empty list, when none succeeds. The caller owns the
// list and one reference on each pixbuf in it.
GList* window_icons() {
    GList* icons = nullptr;
    for (auto path : kIcons) {
        const EmbeddedAsset* asset = shell_asset(path);
        if (!asset) continue;
        auto bytes = decompress(*asset);
        if (!bytes) continue;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (!loader) continue;
        if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
                // The loader owns the pixbuf it hands out, so the list takes its own reference;
                // otherwise the image would go away with the loader below.
                icons = g_list_append(icons, g_object_ref(pixbuf));
            }
        } else {
            // After a failed write the && above never reached its close, and a loader has to be
            // closed before its last reference is dropped.
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    return icons;
}

// Only the app's own pages are navigated to; links elsewhere leave through open_url.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Requests for a new window are refused whatever their address, the app's own pages included.
    // Returning TRUE tells WebKit that the decision has been made here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // FALSE leaves other kinds, such as the decision on a response, to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // A missing address fails this test too and is refused like a foreign one.
    if (uri && is_app_uri(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The search resumes behind the inserted value, so a value that contains the token is not expanded
// again: replacing "A" by "AA" in "xAy" gives "xAAy" and goes on at index 3. The token must not be
// empty, since an empty one matches everywhere and the loop would not end.
void replace_all(std::string& text, std::string_view token, const std::string& value) {
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// The data pointer is the Shell given at registration in create_window, so that Shell has to
// outlive the web context.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    handle_scheme_request(request, *static_cast<Shell*>(data));
}

}  // namespace

// Fills in shell.web_context, shell.view and shell.window, in that order. A missing page interface
// script is the one failure reported; at that point the context exists but this call has set
// neither view nor window.
Status create_window(Shell& shell, bool automation) {
    const std::string scheme(kScheme);
    char* data_dir = g_build_filename(g_get_user_data_dir(), "turnpost", nullptr);
    char* cache_dir = g_build_filename(g_get_user_cache_dir(), "turnpost", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                     "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    shell.web_context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so the one from its creation is
    // given up here.
    g_object_unref(data);
    webkit_web_context_set_cache_model(shell.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // The handler must be in place before the load further down, whose first request already uses
    // this scheme. No destroy callback is passed, as the context does not own the Shell.
    webkit_web_context_register_uri_scheme(shell.web_context, scheme.c_str(), on_scheme_request, &shell, nullptr);
    test_build::configure_context(shell.web_context, shell, automation);

    // The page interface (command call, progress channel, version query) goes in before any
    // script of the page runs; user scripts are not subject to the page's policy.
    const EmbeddedAsset* interface_asset = shell_asset(kPageInterface);
    // An asset that is absent and one that can't be decompressed both end as an empty optional and
    // share the error below.
    auto interface_source = interface_asset ? decompress(*interface_asset) : std::nullopt;
    if (!interface_source) return fail("the page interface script is not embedded");
    std::string source(interface_source->begin(), interface_source->end());
    // dump() yields a quoted and escaped string literal, so the host arrives in the script with
    // its quotes and the placeholder must stand there without any.
    replace_all(source, "__TURNPOST_API_HOST__", Json(std::string(build::kApiHost)).dump());
    replace_all(source, "__TURNPOST_SITE_HOST__", Json(std::string(build::kSiteHost)).dump());
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);

    // The context, the content manager and the automation flag can be set only while the view is
    // being constructed, which is why they are passed here and not through setters later.
    shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context, "settings",
                                              settings, "user-content-manager", content,
                                              "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    // Connected before the load starts, so that the very first navigation goes through
    // on_decide_policy as well.
    g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    // Loading starts the web view's processes; they start up while the window is being made.
    std::string start = std::string(kOrigin) + "/" + shell.config.window.url;
    // The slash is added above, so window.url is written without one: "index.html" becomes kOrigin
    // followed by "/index.html".
    webkit_web_view_load_uri(shell.view, start.c_str());

    shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(shell.window);
    gtk_window_set_title(window, shell.config.window.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(shell.config.window.width),
                                static_cast<int>(shell.config.window.height));
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(shell.config.window.min_width);
    hints.min_height = static_cast<int>(shell.config.window.min_height);
    // GTK reads only the fields named by the flags, so the zeroes in the rest of the hints have no
    // effect.
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_role(window, shell.config.window.label.c_str());
    if (GList* icons = window_icons()) {
        gtk_window_set_icon_list(window, icons);
        // The window keeps its own references to the icons, so the list and the references taken
        // in window_icons are released here.
        g_list_free_full(icons, g_object_unref);
    }
    // The new view has a floating reference, which the container takes over. From here on the
    // window owns the view, and shell.view is a plain pointer that is valid only as long as the
    // view lives.
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    test_build::configure_view(shell, automation);
    return {};
}

// Needs a create_window that succeeded, as both pointers are used unchecked. Focus goes to the
// view so that key presses reach the page without a click.
void show_window(Shell& shell) {
    gtk_widget_show_all(shell.window);
    gtk_widget_grab_focus(GTK_WIDGET(shell.view));
}

}  // namespace turnpost::app
