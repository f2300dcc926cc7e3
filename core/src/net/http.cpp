/*
 * Performs one blocking HTTPS GET and streams the answer to two handlers, first the response head
 * and then the body in chunks. The request's URL and headers are checked and prepared before
 * libcurl gets them. While the transfer runs, libcurl's callbacks share one Transfer object, which
 * gathers header lines, holds back interim and redirect heads, and records whether a handler
 * stopped or threw. Once libcurl returns, that record is looked at before libcurl's own result
 * code, because a stop or an exception also makes libcurl report an error.
 */
#include "net/http.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <charconv>
#include <exception>
#include <memory>
#include <mutex>

#include "net/trust.hpp"

namespace turnpost::net {

namespace {

// A preferred size for libcurl's receive buffer, 131,072 bytes; the chunks given to the handler
// can be smaller.
constexpr long kBufferSize = 128 * 1024;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool header_name_char(unsigned char c) {
    // RFC 9110 token characters.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
        case '.': case '^': case '_': case '`': case '|': case '~': return true;
        default: return false;
    }
}

// With token characters only, a name cannot contain a colon, space or line break, so it cannot
// begin a second header line.
bool valid_header_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (!header_name_char(c)) return false;
    }
    return true;
}

// The URL as it is handed to libcurl: spaces and bytes outside ASCII are percent-encoded; control
// characters refuse the URL.
std::optional<std::string> prepared_url(std::string_view url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c < 32 || c == 127) return std::nullopt;
        // An "é" in UTF-8, the bytes C3 A9, becomes %C3%A9. The percent sign itself is left alone,
        // so a URL that is already encoded is not encoded twice.
        if (c == ' ' || c > 127) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Line ends are removed only at the back, where header lines carry them. The result points into
// the caller's text and is valid only as long as that text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
    CURL* easy = nullptr;
    const HeadHandler* on_head = nullptr;
    const ChunkHandler* on_chunk = nullptr;
    // Must agree with the FOLLOWLOCATION option: end_of_headers withholds a redirect's head only
    // because libcurl goes on to the next address.
    bool follow = true;

    Head pending;          // the response whose header lines are arriving
    // Set before the head handler is called, so the head is delivered only once, even if trailer
    // lines arrive after the body.
    bool head_sent = false;
    bool stopped = false;  // a handler asked to stop
    // An exception must not unwind through libcurl's C code, so the callbacks keep it here and get
    // rethrows it.
    std::exception_ptr fault;

    void start_response(std::string_view status_line) {
        // Starting afresh at each status line keeps the headers of an interim or redirect response
        // out of the final head.
        pending = Head{};
        // "HTTP/1.1 404 Not Found", "HTTP/2 200 "
        std::size_t space = status_line.find(' ');
        if (space == std::string_view::npos) return;
        std::string_view rest = status_line.substr(space + 1);
        // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found", giving code "404" and reason
        // "Not Found". The caller has trimmed the line, so "HTTP/2 200 " has no second space left
        // and its reason stays empty.
        std::size_t end = rest.find(' ');
        std::string_view code = rest.substr(0, end);
        int status = 0;
        // When no number can be read, status stays 0 and deliver_head asks libcurl for the code
        // instead.
        std::from_chars(code.data(), code.data() + code.size(), status);
        pending.status = status;
        if (end != std::string_view::npos) pending.reason = std::string(trim(rest.substr(end + 1)));
    }

    // Finishes the head of a response: the final one goes to the handler.
    void end_of_headers() {
        if (pending.status < 200) return;  // informational: another head follows
        // A redirect without a usable Location, such as a plain 304, is a final answer and goes to
        // the handler.
        if (follow && pending.status >= 300 && pending.status < 400) {
            auto location = pending.header("location");
            if (location && !trim(*location).empty()) return;  // libcurl follows it
        }
        deliver_head();
    }

    void deliver_head() {
        head_sent = true;
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
            pending.url = effective;
        }
        if (auto type = pending.header("content-type")) pending.content_type = *type;
        bool chunked = false;
        if (auto coding = pending.header("transfer-encoding")) chunked = coding->find("chunked") != std::string::npos;
        // With chunked coding the chunks themselves mark the end of the body, so a stated length
        // is not used.
        if (auto length = pending.header("content-length"); length && !chunked) {
            std::string_view digits = trim(*length);
            std::uint64_t value = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole value must be one number that fits 64 bits; "12, 12" leaves content_length
            // unset.
            if (ec == std::errc() && ptr == digits.data() + digits.size() && !digits.empty()) {
                pending.content_length = value;
            }
        }
        if (pending.status == 0) {
            long code = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
            pending.status = static_cast<int>(code);
        }
        if (*on_head && (*on_head)(pending) == Flow::stop) stopped = true;
    }

    // Called by libcurl once for each header line, the blank line ending a head included.
    // Returning fewer bytes than were given makes libcurl abort the transfer, which is how a stop
    // or an exception ends it.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        std::size_t length = size * count;
        try {
            std::string_view line(data, length);
            if (line.rfind("HTTP/", 0) == 0) {
                self->start_response(trim(line));
            } else if (trim(line).empty()) {
                if (!self->head_sent) self->end_of_headers();
                if (self->stopped) return 0;
            } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
                // Repeated headers are kept as separate entries in the order they arrived.
                self->pending.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                                   std::string(trim(line.substr(colon + 1))));
            }
            return length;
        } catch (...) {
            self->fault = std::current_exception();
            return 0;
        }
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        std::size_t length = size * count;
        try {
            // A head with status 0 was held back by end_of_headers, so the first body bytes
            // deliver it; the handler still sees the head before any chunk.
            if (!self->head_sent) self->deliver_head();
            if (self->stopped) return 0;
            if (*self->on_chunk) {
                // The span points into libcurl's buffer and is valid only during this call, so a
                // handler must copy what it wants to keep.
                std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
                if ((*self->on_chunk)(chunk) == Flow::stop) {
                    self->stopped = true;
                    return 0;
                }
            }
            return length;
        } catch (...) {
            self->fault = std::current_exception();
            return 0;
        }
    }
};

// Puts the shared store of trusted roots into each new TLS context.
CURLcode use_trusted_store(CURL*, void* ssl_ctx, void* user) {
    // Without a store the transfer fails instead of going on with other roots. The context later
    // frees the reference it is given, so trusted_store has to supply one for each call.
    const Request& request = *static_cast<const Request*>(user);
    X509_STORE* store = trusted_store(request.trust, request.extra_ca_file);
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);  // takes the reference
    return CURLE_OK;
}

std::string effective_url(CURL* easy, const std::string& fallback) {
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective && *effective) {
        return effective;
    }
    return fallback;
}

// The same libcurl code can mean different things. A bad URL is a builder error at first but a
// redirect error once a redirect was followed, and a lost connection is a send error before the
// head was delivered and a body error after it.
std::string failure_text(CURLcode code, const Transfer& transfer, CURL* easy, const std::string& url) {
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    std::string where = effective_url(easy, url);
    switch (code) {
        case CURLE_TOO_MANY_REDIRECTS:
            return error_text(kRedirectError, where);
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return error_text(redirects > 0 ? kRedirectError : kBuilderError, where);
        case CURLE_BAD_CONTENT_ENCODING:
            return error_text(kDecodeError, where);
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_NOT_BUILT_IN:
            return error_text(kBuilderError, {});
        default:
            return error_text(transfer.head_sent ? kBodyError : kSendError, where);
    }
}

}  // namespace

Status get(const Request& request, const HeadHandler& on_head, const ChunkHandler& on_chunk) {
    // Global setup must happen once before any handle is made; threads that arrive together wait
    // here until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // Everything that goes on the wire is checked before libcurl sees it.
    auto url = prepared_url(request.url);
    if (!url) return fail(std::string(kBuilderError));
    // Declared before the easy handle and so freed after it: libcurl does not copy the list and
    // needs it for the whole transfer.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&headers](const std::string& line) {
        // On failure the old list is untouched and still owned by headers. On success the returned
        // head may be the same pointer, so it is released before the reset, which would otherwise
        // free the list just extended.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) return false;
        (void)headers.release();
        headers.reset(grown);
        return true;
    };
    for (const auto& [name, value] : request.headers) {
        if (!valid_header_name(name) || !valid_header_value(value)) return fail(std::string(kBuilderError));
        if (!add_header(name + ": " + value)) return fail(std::string(kBuilderError));
    }
    if (request.bearer_token) {
        if (!valid_header_value(*request.bearer_token)) return fail(std::string(kBuilderError));
        if (!add_header("Authorization: Bearer " + *request.bearer_token)) return fail(std::string(kBuilderError));
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return fail(std::string(kBuilderError));
    CURL* h = easy.get();

    Transfer transfer;
    transfer.easy = h;
    transfer.on_head = &on_head;
    transfer.on_chunk = &on_chunk;
    transfer.follow = request.max_redirects > 0;

    bool set_ok = true;
    // Failures are collected and tested once after the last option, so no request goes out if an
    // option, such as certificate checking, was refused.
    auto set = [&set_ok](CURLcode code) { set_ok = set_ok && code == CURLE_OK; };
    set(curl_easy_setopt(h, CURLOPT_URL, url->c_str()));
    set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, transfer.follow ? 1L : 0L));
    set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects));
    set(curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize));
    // The roots come from the shared store alone, not from libcurl's own default files.
    set(curl_easy_setopt(h, CURLOPT_CAINFO, nullptr));
    set(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
    set(curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &use_trusted_store));
    set(curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<Request*>(&request)));
    if (headers) set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
    if (!set_ok) return fail(std::string(kBuilderError));

    CURLcode code = curl_easy_perform(h);
    // The order matters: a callback that returned 0 makes libcurl report a write error, so the
    // exception and the requested stop are handled before the code is read. A stop by a handler
    // counts as success.
    if (transfer.fault) std::rethrow_exception(transfer.fault);
    if (transfer.stopped) return {};
    if (code != CURLE_OK) return fail(failure_text(code, transfer, h, *url));
    if (!transfer.head_sent) {
        // A response whose head never reached the header callback's end (rare): report it now.
        transfer.deliver_head();
    }
    return {};
}

}  // namespace turnpost::net
