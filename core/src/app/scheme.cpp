// The app's URI scheme: serves the embedded assets and routes the page bridge's requests.
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "app/assets.hpp"
#include "app/bridge_request.hpp"
#include "app/shell.hpp"

namespace turnpost::app {

namespace {

// For a status not listed the phrase is null, which leaves the response without one.
const char* reason_for(int status) {
    switch (status) {
        case 200: return "OK";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case kErrorStatus: return "Command Failed";
        default: return nullptr;
    }
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
    finish_request(request, status, "text/plain; charset=utf-8", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A path that cannot be decoded is looked up as an empty string, so resolve decides what it
// yields. An unknown asset and one that fails to decompress both end as 404.
void serve_asset(WebKitURISchemeRequest* request, Shell& shell) {
    auto path = asset_path_from_uri_path(webkit_uri_scheme_request_get_path(request));
    const EmbeddedAsset* asset = shell.config.assets.resolve(path ? *path : std::string());
    if (!asset) {
        finish_text(request, 404, "Not found");
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        finish_text(request, 404, "Not found");
        return;
    }
    // Only HTML pages carry the content-security policy; other files are sent without that header.
    bool html = is_html(asset->path);
    finish_request(request, 200, std::string(media_type(asset->path)), std::move(*bytes),
                   html ? shell.config.page_policy.c_str() : nullptr);
}

void free_bytes(gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }

}  // namespace

// The common end of asset, text and command replies. It must be called once per request, and `csp`
// may be null to leave the policy header out.
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                    std::vector<std::uint8_t> body, const char* csp) {
    // WebKit reads the stream after this function has returned, so the body moves to the heap.
    // free_bytes deletes it when the last reference to the GBytes goes.
    auto* owned = new std::vector<std::uint8_t>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), free_bytes, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    // The stream holds its own reference to the bytes.
    g_bytes_unref(bytes);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason_for(status));
    // Once a header set is given, the content type must be part of it.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp);
    // The response takes ownership of the headers, so they are not released here, unlike the
    // response and the stream below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void handle_scheme_request(WebKitURISchemeRequest* request, Shell& shell) {
    // Only the app's own origin is served; another host on this scheme gets nothing.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_uri(uri)) {
        finish_text(request, 404, "Not found");
        return;
    }
    // Each branch below finishes the request itself or passes that duty on; a request left
    // unfinished would keep the page waiting.
    Route where = route(webkit_uri_scheme_request_get_path(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // Only command calls look at this; assets and the version are answered whatever the method.
    bool post = method && std::string_view(method) == "POST";
    switch (where.kind) {
        case Route::asset: serve_asset(request, shell); return;
        case Route::version: {
            // Wrapped as an Answer, so the page reads the version in the same form as a command's
            // successful reply.
            HttpReply reply = http_reply(Answer(Json(shell.config.version)));
            finish_request(request, reply.status, reply.content_type, std::move(reply.body));
            return;
        }
        case Route::call:
            // Uses the command error status rather than 405, so the page sees a failed command.
            if (!post) {
                finish_text(request, kErrorStatus, "Commands are called with POST");
                return;
            }
            handle_call(request, shell, std::move(where.command));
            return;
    }
}

}  // namespace turnpost::app
