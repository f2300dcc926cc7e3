#pragma once
// The HTTPS client shared by the league downloads and the updater: one streaming GET on libcurl.
//
//   net::Request request;
//   request.url = "https://host/path";
//   request.bearer_token = token;              // optional; "Authorization: Bearer <token>"
//   request.trust = net::Trust::public_roots;  // or net::Trust::system_store (the updater)
//   request.extra_ca_file = build::kExtraCaFile;
//   net::Status done = net::get(request,
//       [&](const net::Head& head) { ...; return net::Flow::go_on; },
//       [&](std::span<const std::uint8_t> chunk) { ...; return net::Flow::go_on; });
//
// Behaviour:
// - A new connection per call; nothing is shared between calls.
// - Proxies come from the environment (https_proxy, HTTPS_PROXY, all_proxy, no_proxy, ...).
// - Automatic content decoding is off: the chunks are the bytes on the wire, so a digest over them
//   is the digest of what the server sent.
// - TLS is always verified. `trust` picks the roots: `public_roots` is the public root list that
//   ships with the system (Mozilla's list, without certificates an administrator added), and
//   `system_store` is the system's certificate store as configured. `extra_ca_file` (a PEM file)
//   is trusted besides them when it is not empty (the test build's certificate authority).
// - Redirects are followed up to `max_redirects` times (0: not at all), to https addresses only.
//   The Authorization header is not carried to another host, port or scheme.
// - No time limit on connecting or reading.
// - The head handler runs once, for the final response (informational answers and followed
//   redirects are not shown), before the first chunk; the chunk handler runs for every piece of
//   the body as it arrives. Either may answer Flow::stop, which ends the transfer quietly: get()
//   then reports success and the caller acts on what its handler recorded.
// - Every header value (the token included) and the URL are checked before anything is sent: a
//   header value must be visible ASCII or tab, so no header can be injected; a URL must hold no
//   control character. A refusal is "builder error".
// - A failure is one display text, the kind of failure followed by " for url (<url>)" when the
//   URL is known, e.g. "error sending request for url (https://host/x)". Status failures are the
//   caller's choice; status_error_text() builds the usual text for 400 to 599.
// - An exception thrown by a handler ends the transfer and is rethrown by get().
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/result.hpp"

namespace turnpost::net {

enum class Trust { public_roots, system_store };

struct Request {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // extra request headers
    std::optional<std::string> bearer_token;                     // sent as a sensitive header
    Trust trust = Trust::public_roots;
    std::string extra_ca_file;  // PEM; trusted besides the roots when not empty
    long max_redirects = 10;
};

// The head of the final response.
struct Head {
    int status = 0;
    std::string reason;  // the server's reason phrase as sent; empty when it sent none (HTTP/2)
    std::optional<std::uint64_t> content_length;  // the announced length, when there is one
    std::optional<std::string> content_type;      // the first Content-Type header's value
    std::string url;                              // the final URL, after redirects
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent

    // The first value of the header `name` (names match whatever their case).
    std::optional<std::string> header(std::string_view name) const;
};

enum class Flow { go_on, stop };
using HeadHandler = std::function<Flow(const Head&)>;
using ChunkHandler = std::function<Flow(std::span<const std::uint8_t>)>;

// Runs one GET. Success when the body was read to its end or a handler stopped the transfer;
// otherwise the client's display text.
Status get(const Request& request, const HeadHandler& on_head, const ChunkHandler& on_chunk);

// The standard reason phrase of a status code, or empty when the code has none.
std::string_view standard_reason(int status);

// "404 Not Found", or "499 <unknown status code>" for a code without a standard phrase.
std::string standard_status(int status);

// The status as a response gave it: the code and the server's own phrase when it sent one that
// differs from the standard one, otherwise standard_status().
std::string status_display(int status, std::string_view reason);

// For a status from 400 to 599: "HTTP status client error (404 Not Found) for url (<url>)", or
// "HTTP status server error (...)" for 500 to 599.
std::string status_error_text(const Head& head);

// The kinds of failure and their texts.
inline constexpr std::string_view kBuilderError = "builder error";
inline constexpr std::string_view kSendError = "error sending request";
inline constexpr std::string_view kRedirectError = "error following redirect";
inline constexpr std::string_view kBodyError = "request or response body error";
inline constexpr std::string_view kDecodeError = "error decoding response body";

// `kind`, followed by " for url (<url>)" when `url` is not empty.
std::string error_text(std::string_view kind, std::string_view url);

// Whether a header value may be sent: visible ASCII (32 to 126) and tab only.
bool valid_header_value(std::string_view value);

}  // namespace turnpost::net
