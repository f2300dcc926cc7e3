#pragma once
// A local HTTPS server for tests, in-process on OpenSSL (header-only; links OpenSSL::SSL through
// tp_net).
//
//   const test::Pki& pki = test::test_pki();       // the test certificate authority of this build
//   test::HttpsServer server(pki);                 // listens on 127.0.0.1, a free port
//   server.route("/car.car", test::Reply::ok("bytes"));
//   test::Reply slow = test::Reply::ok(body);
//   slow.chunk_size = 4; slow.delay = 20ms; slow.chunked = true;
//   server.route("/slow", slow);
//   server.route("/moved", test::Reply::redirect(302, server.url("/car.car")));
//   test::Reply cut = test::Reply::ok(body); cut.cut_after = 1000;   // connection dropped mid-body
//   test::Reply gone; gone.drop = true;                              // dropped before any answer
//   server.route("/dyn", [](const test::Seen& request) { return test::Reply::ok(request.target); });
//   ... server.url("/car.car") == "https://127.0.0.1:<port>/car.car"
//   ... server.requests()  // every request received, in order
//
// Routes match the request target exactly (path and query), else its path without the query.
// Unknown targets answer 404 Not Found. One thread per connection; HTTP/1.1 only (no ALPN), one
// request per connection (every reply closes). The server listens on 127.0.0.1; url_on("localhost", ...)
// names it as another host (its certificate covers both). The destructor stops the server at once, cutting
// slow replies short. Proxies are unset for the whole test process when this header is included,
// so that requests to 127.0.0.1 go straight to the server, and SIGPIPE is ignored.
//
// test_pki() makes the certificate authority and the server certificate (for 127.0.0.1 and
// localhost) with tests/pki/make-pki.sh in <build>/test-pki, the file the test build trusts
// (build::kExtraCaFile); an existing set is reused. make_pki(dir) makes a set in another folder
// (e.g. a second, untrusted authority). Both need the test executables' TURNPOST_SOURCE_DIR and
// TURNPOST_BINARY_DIR; other programs (benchmarks) pass a Pki of their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace turnpost::test {

// Also: a client that hangs up must not kill the test process with SIGPIPE.
inline const bool kProcessPrepared = [] {
    std::signal(SIGPIPE, SIG_IGN);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
        unsetenv(name);
    }
    return true;
}();

struct Pki {
    std::filesystem::path dir;
    std::filesystem::path ca() const { return dir / "ca.pem"; }
    std::filesystem::path cert() const { return dir / "server.pem"; }
    std::filesystem::path key() const { return dir / "server.key"; }
};

// Runs a program with an argument vector and waits for it; its exit code, or -1.
inline int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#ifdef TURNPOST_SOURCE_DIR
// Makes (or reuses) a certificate set in `dir`; several test processes may ask at once.
inline Pki make_pki(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::string script = std::string(TURNPOST_SOURCE_DIR) + "/tests/pki/make-pki.sh";
    int rc = run_program({"flock", (dir / ".lock").string(), "bash", script, dir.string()});
    if (rc != 0) throw std::runtime_error("make-pki.sh failed in " + dir.string());
    return Pki{dir};
}

inline const Pki& test_pki() {
    static const Pki pki = make_pki(std::filesystem::path(TURNPOST_BINARY_DIR) / "test-pki");
    return pki;
}
#endif

// A request as the server saw it.
struct Seen {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;

    std::optional<std::string> header(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        return std::nullopt;
    }
};

// What the server answers.
struct Reply {
    int status = 200;
    std::optional<std::string> reason;  // default: a phrase of the server's own table; "" sends none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<const std::string> shared_body;  // used instead of `body` when set (big bodies)
    bool chunked = false;          // Transfer-Encoding: chunked; otherwise Content-Length
    bool send_length = true;       // false: no Content-Length, the body ends when the connection closes
    std::optional<std::uint64_t> announce;   // a Content-Length other than the body's length
    std::size_t chunk_size = 0;    // body pieces of this size (0: the whole body at once)
    std::chrono::milliseconds delay{0};  // before every piece after the first
    std::optional<std::size_t> cut_after;  // drop the connection (no TLS close) after this many body bytes
    bool drop = false;             // drop the connection without answering at all

    static Reply ok(std::string body, std::string content_type = "application/octet-stream") {
        Reply r;
        r.body = std::move(body);
        r.headers.emplace_back("Content-Type", std::move(content_type));
        return r;
    }
    static Reply status_only(int status, std::optional<std::string> reason = std::nullopt) {
        Reply r;
        r.status = status;
        r.reason = std::move(reason);
        r.body = "status " + std::to_string(status) + "\n";
        r.headers.emplace_back("Content-Type", "text/plain");
        return r;
    }
    static Reply redirect(int status, std::string location) {
        Reply r;
        r.status = status;
        r.headers.emplace_back("Location", std::move(location));
        return r;
    }
};

using Handler = std::function<Reply(const Seen&)>;

class HttpsServer {
public:
#ifdef TURNPOST_SOURCE_DIR
    HttpsServer() : HttpsServer(test_pki()) {}
#endif
    explicit HttpsServer(const Pki& pki) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, pki.cert().c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, pki.key().c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("test server: cannot load " + pki.cert().string());
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
            throw std::runtime_error("test server: cannot listen");
        }
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    ~HttpsServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        wake_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
        SSL_CTX_free(ctx_);
    }

    std::uint16_t port() const { return port_; }
    // host:port as the URLs name it.
    std::string host() const { return host_name_ + ":" + std::to_string(port_); }
    std::string url(const std::string& target) const { return "https://" + host() + target; }
    // The same server under another name of this machine ("localhost"), i.e. another host.
    std::string url_on(const std::string& host_name, const std::string& target) const {
        return "https://" + host_name + ":" + std::to_string(port_) + target;
    }

    void route(const std::string& target, Reply reply) {
        route(target, [reply = std::move(reply)](const Seen&) { return reply; });
    }
    void route(const std::string& target, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[target] = std::move(handler);
    }

    std::vector<Seen> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void accept_loop() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;  // shut down
            }
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Waits `delay`; false when the server is stopping.
    bool pause(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, delay, [this] { return stopping_; });
    }

    static bool write_all(SSL* ssl, const char* data, std::size_t size) {
        while (size > 0) {
            int n = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    static std::optional<Seen> read_request(SSL* ssl) {
        std::string data;
        char buffer[4096];
        while (data.find("\r\n\r\n") == std::string::npos) {
            if (data.size() > 65536) return std::nullopt;
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        Seen seen;
        std::size_t end = data.find("\r\n");
        std::string line = data.substr(0, end);
        std::size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (a == std::string::npos || b == std::string::npos) return std::nullopt;
        seen.method = line.substr(0, a);
        seen.target = line.substr(a + 1, b - a - 1);
        std::size_t pos = end + 2;
        for (;;) {
            std::size_t next = data.find("\r\n", pos);
            if (next == std::string::npos || next == pos) break;
            std::string header = data.substr(pos, next - pos);
            std::size_t colon = header.find(':');
            if (colon != std::string::npos) {
                std::size_t v = header.find_first_not_of(' ', colon + 1);
                seen.headers.emplace_back(header.substr(0, colon), v == std::string::npos ? "" : header.substr(v));
            }
            pos = next + 2;
        }
        return seen;
    }

    Handler find(const std::string& target) {
        std::lock_guard lock(mutex_);
        if (auto it = routes_.find(target); it != routes_.end()) return it->second;
        if (auto it = routes_.find(target.substr(0, target.find('?'))); it != routes_.end()) return it->second;
        return [](const Seen&) { return Reply::status_only(404); };
    }

    static std::string default_reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 204: return "No Content";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 303: return "See Other";
            case 307: return "Temporary Redirect";
            case 308: return "Permanent Redirect";
            case 400: return "Bad Request";
            case 401: return "Unauthorized";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            case 503: return "Service Unavailable";
            default: return "Whatever";
        }
    }

    void respond(SSL* ssl, const Reply& reply) {
        if (reply.drop) return;
        const std::string& data = reply.shared_body ? *reply.shared_body : reply.body;
        std::string reason = reply.reason ? *reply.reason : default_reason(reply.status);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + (reason.empty() ? "" : " " + reason) + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else if (reply.send_length) {
            head += "Content-Length: " + std::to_string(reply.announce.value_or(data.size())) + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (!write_all(ssl, head.data(), head.size())) return;

        std::size_t limit = reply.cut_after.value_or(data.size());
        if (limit > data.size()) limit = data.size();
        std::size_t piece = reply.chunk_size ? reply.chunk_size : std::max<std::size_t>(data.size(), 1);
        std::size_t sent = 0;
        bool first = true;
        while (sent < limit) {
            if (!first && reply.delay.count() > 0 && !pause(reply.delay)) return;
            first = false;
            std::size_t n = std::min(piece, limit - sent);
            if (reply.chunked) {
                char size_line[32];
                int len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
                std::string frame(size_line, static_cast<std::size_t>(len));
                frame.append(data, sent, n);
                frame += "\r\n";
                if (!write_all(ssl, frame.data(), frame.size())) return;
            } else if (!write_all(ssl, data.data() + sent, n)) {
                return;
            }
            sent += n;
        }
        if (reply.cut_after) return;  // dropped without a TLS close
        if (reply.chunked && !write_all(ssl, "0\r\n\r\n", 5)) return;
        SSL_shutdown(ssl);
    }

    void serve(int fd) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            if (auto seen = read_request(ssl)) {
                {
                    std::lock_guard lock(mutex_);
                    seen_.push_back(*seen);
                }
                Reply reply = find(seen->target)(*seen);
                respond(ssl, reply);
            }
        }
        SSL_free(ssl);
        ERR_clear_error();
        std::lock_guard lock(mutex_);
        ::close(fd);
        std::erase(open_, fd);
    }

    std::string host_name_ = "127.0.0.1";
    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<int> open_;
    std::vector<std::thread> workers_;
    std::map<std::string, Handler> routes_;
    std::vector<Seen> seen_;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
inline std::uint16_t refused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace turnpost::test
