#pragma once

namespace turnpost::app {

// Builds and runs the application; answers the process's exit code (101 after a start-up failure,
// whose text has gone to standard error). Returns once the window has closed.
int run(int argc, char** argv);

}  // namespace turnpost::app
