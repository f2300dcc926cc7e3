// The product has no test hooks and reads no command-line options.
#include "app/shell.hpp"

namespace turnpost::app::test_build {

bool wants_automation(int, char**) { return false; }
void configure_context(WebKitWebContext*, Shell&, bool) {}
void configure_view(Shell&, bool) {}

}  // namespace turnpost::app::test_build
