/*
 * Feeds the embedded web client's assets and script hashes to make_config.
 */
#include "app/config.hpp"
#include "app/embedded.hpp"

namespace turnpost::app {

AppConfig generated_context() { return make_config(web_assets(), web_script_hashes()); }

}  // namespace turnpost::app
