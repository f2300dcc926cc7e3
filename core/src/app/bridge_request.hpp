#pragma once
// How the page bridge rides on the app's own URI scheme: which requests are command calls, how a
// call's body becomes its arguments, and how an answer becomes the HTTP reply the page reads.
//
//   POST turnpost://localhost/__turnpost__/call/<command>   body: JSON arguments (or raw bytes)
//        header X-Turnpost-Call: the call's id (unique across page loads)
//   POST turnpost://localhost/__turnpost__/version          the running version, as JSON
//   anything else                                           an embedded asset
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/call.hpp"
#include "bridge/result.hpp"

namespace turnpost::app {

inline constexpr std::string_view kScheme = "turnpost";
inline constexpr std::string_view kOrigin = "turnpost://localhost";
inline constexpr std::string_view kStartUri = "turnpost://localhost/index.html";
inline constexpr std::string_view kCallPrefix = "/__turnpost__/call/";
inline constexpr std::string_view kVersionPath = "/__turnpost__/version";
inline constexpr std::string_view kCallIdHeader = "X-Turnpost-Call";

// The status of a reply that carries an error text as its plain-text body.
inline constexpr int kErrorStatus = 500;

struct Route {
    enum Kind { asset, call, version } kind = asset;
    std::string command;  // for calls: the command name as sent (percent-decoded)
};

// What a request's URI path asks for. A call path whose name does not decode is still a call
// (with the raw text as its name), so it gets the not-found answer rather than a page.
Route route(std::string_view uri_path);

// A call's arguments from its body: JSON unless the body is declared raw bytes; an empty JSON
// body is an empty object. A body that is not valid JSON answers an error text.
Result<std::variant<Json, Bytes>> call_payload(std::string_view content_type, const std::vector<std::uint8_t>& body);

// The page makes call ids with crypto.randomUUID(); anything else is refused, since the id is
// passed back into the page with every progress message.
bool valid_call_id(std::string_view id);

struct HttpReply {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

// JSON: application/json; bytes: application/octet-stream (zero bytes allowed); an error text:
// kErrorStatus with the text as a plain-text body.
HttpReply http_reply(Answer answer);

// Whether the window may navigate to `uri`: only the app's own pages.
bool is_app_uri(std::string_view uri);

}  // namespace turnpost::app
