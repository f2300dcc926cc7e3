// download_car over loopback HTTPS.
//   bench_download_car serve PKI_DIR FILE     serves FILE at /cars/bench.car; prints the port, then
//                                             serves until standard input closes
//   bench_download_car fetch HOST CA SHA256 WORKDIR RUNS
//                                             times download_car of https://HOST/cars/bench.car into
//                                             WORKDIR; prints the best wall time in seconds
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../core/tests/support/https_server.hpp"
#include "bridge/runtime.hpp"
#include "downloads/car_download.hpp"

namespace {

// Reads the whole file into memory before the server exists, so disk reads do not fall into a
// client's timing. The route is set before the port is printed, so a client that has read the port
// can already ask for the file.
int serve(const char* pki_dir, const char* file) {
    std::ifstream in(file, std::ios::binary);
    auto body = std::make_shared<const std::string>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    turnpost::test::HttpsServer server(turnpost::test::Pki{pki_dir});
    turnpost::test::Reply reply;
    reply.shared_body = body;
    reply.headers.emplace_back("Content-Type", "application/octet-stream");
    server.route("/cars/bench.car", reply);
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    // When standard output is a pipe it is block-buffered. Without the flush the port would sit in
    // the buffer while the loop below waits for input.
    std::fflush(stdout);
    char buffer[64];
    // What is read is thrown away. End of input gives 0 and an error gives -1; both end the loop,
    // and the server goes with the function's return.
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

int fetch(const char* host, const char* ca, const char* sha, const char* workdir, int runs) {
    turnpost::Runtime runtime;
    turnpost::downloads::Source api;
    api.host = host;
    api.extra_ca_file = ca;
    turnpost::downloads::CarDownload car;
    car.game_dir = workdir;
    car.mod_name = "bench";
    car.url = api.prefix() + "cars/bench.car";
    car.file = "bench.car";
    car.sha256 = sha;
    std::size_t messages = 0;
    turnpost::Channel progress(1, [&](std::uint64_t, const turnpost::Json&) { ++messages; });
    // Larger than a real run's seconds, so the first successful run replaces it.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        // Done before the clock starts: each run begins without the earlier run's series folder,
        // and the removal is not counted in its time.
        std::filesystem::remove_all(std::filesystem::path(workdir) / "series");
        // Reset for each run, so the count printed at the end is that of the last run and not a
        // sum. The best time beside it may come from another run.
        messages = 0;
        auto start = std::chrono::steady_clock::now();
        turnpost::Status done = turnpost::downloads::download_car(runtime, api, car, progress);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) {
            std::fprintf(stderr, "download failed: %s\n", done.error().c_str());
            return 1;
        }
        if (seconds < best) best = seconds;
    }
    std::printf("%.4f %zu\n", best, messages);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program name and the mode too, so serve with its two arguments makes 4 and
    // fetch with its five makes 7. Other counts fall through to the usage text and status 2.
    if (mode == "serve" && argc == 4) return serve(argv[2], argv[3]);
    if (mode == "fetch" && argc == 7) return fetch(argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]));
    std::fprintf(stderr, "usage: %s serve PKI_DIR FILE | fetch HOST CA SHA256 WORKDIR RUNS\n", argv[0]);
    return 2;
}
