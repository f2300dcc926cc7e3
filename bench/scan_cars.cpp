// Times scan_cars over a mod's car folder: bench_scan_cars GAME_DIR MOD [PARALLEL] [RUNS]
// Prints the best wall time in seconds, the number of files and their total size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/car_files.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s GAME_DIR MOD [PARALLEL] [RUNS]\n", argv[0]);
        return 2;
    }
    std::size_t parallel = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
    int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    double best = 1e9;
    std::size_t files = 0;
    unsigned long long bytes = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        auto cars = turnpost::scan_cars(argv[1], argv[2], parallel);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!cars) {
            std::fprintf(stderr, "scan failed: %s\n", cars.error().c_str());
            return 1;
        }
        files = cars->size();
        bytes = 0;
        for (const auto& car : cars.value()) bytes += car.size;
        if (seconds < best) best = seconds;
    }
    std::printf("%.4f %zu %llu\n", best, files, bytes);
    return 0;
}
