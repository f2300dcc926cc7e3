// The program's entry.
#include <unistd.h>

#include <cstdio>

#include "app/run.hpp"

int main(int argc, char** argv) {
    int code = turnpost::app::run(argc, argv);
    // Commands still running are abandoned: end without running destructors that would join
    // the runtime's busy threads.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
