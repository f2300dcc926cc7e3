// The unpacking job of install_content: bench_install_content ARCHIVE WORKDIR RUNS
// Unpacks ARCHIVE into WORKDIR/series/Bench through the staging folder, RUNS times (the folder is
// removed between runs, untimed); prints the best wall time in seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "downloads/unpack.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE WORKDIR RUNS\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path folder = fs::path(argv[2]) / "series";
    fs::path staging = folder / ".qvx-Bench.unpacking";
    fs::path destination = folder / "Bench";
    int runs = std::atoi(argv[3]);
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto start = std::chrono::steady_clock::now();
        turnpost::Status done = turnpost::downloads::run_install_job(argv[1], staging, destination);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) {
            std::fprintf(stderr, "unpacking failed: %s\n", done.error().c_str());
            return 1;
        }
        if (seconds < best) best = seconds;
    }
    std::printf("%.4f\n", best);
    return 0;
}
