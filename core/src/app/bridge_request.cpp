/*
 * Sorts page requests by URI path and converts both ends of a command call. route picks the kind
 * of request and the command name, call_payload makes the arguments from the body, and http_reply
 * turns the command's answer into status, type and body. The functions keep no state between
 * requests.
 */
#include "app/bridge_request.hpp"

#include "app/assets.hpp"

namespace turnpost::app {

Route route(std::string_view uri_path) {
    // substr stops at the end of the text, so a path shorter than the prefix just compares
    // unequal.
    if (uri_path.substr(0, kCallPrefix.size()) == kCallPrefix) {
        std::string_view raw = uri_path.substr(kCallPrefix.size());
        // This also strips leading slashes, so an extra slash before the command name does no harm
        // to the match.
        auto decoded = asset_path_from_uri_path(raw);
        return Route{Route::call, decoded ? *decoded : std::string(raw)};
    }
    if (uri_path == kVersionPath) return Route{Route::version, {}};
    return Route{Route::asset, {}};
}

Result<std::variant<Json, Bytes>> call_payload(std::string_view content_type, const std::vector<std::uint8_t>& body) {
    // Cuts off parameters: "application/json; charset=utf-8" leaves "application/json". Without a
    // semicolon the whole text is kept.
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    if (type == "application/octet-stream") return std::variant<Json, Bytes>(Bytes{body});
    if (body.empty()) return std::variant<Json, Bytes>(Json::object());
    // The false turns exceptions off; bad input gives a discarded value instead.
    Json args = Json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_discarded()) return fail("The call's arguments are not valid JSON");
    return std::variant<Json, Bytes>(std::move(args));
}

bool valid_call_id(std::string_view id) {
    // A UUID has 36 characters, so it fits well within the limit.
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
        if (!ok) return false;
    }
    return true;
}

HttpReply http_reply(Answer answer) {
    HttpReply reply;
    if (const auto* json = std::get_if<Json>(&answer)) {
        reply.content_type = "application/json";
        // Invalid UTF-8 in a string is replaced; the default handler would throw here.
        std::string text = json->dump(-1, ' ', false, Json::error_handler_t::replace);
        reply.body.assign(text.begin(), text.end());
    } else if (auto* bytes = std::get_if<Bytes>(&answer)) {
        reply.content_type = "application/octet-stream";
        reply.body = std::move(bytes->data);
    } else {
        const auto& error = std::get<Error>(answer);
        reply.status = kErrorStatus;
        reply.content_type = "text/plain; charset=utf-8";
        reply.body.assign(error.text.begin(), error.text.end());
    }
    return reply;
}

bool is_app_uri(std::string_view uri) {
    std::string own(kOrigin);
    if (uri == own) return true;
    // With the slash added, a longer host name such as "localhost2" does not pass as a prefix
    // match.
    own += '/';
    return uri.substr(0, own.size()) == own;
}

}  // namespace turnpost::app
