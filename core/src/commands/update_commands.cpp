/*
 * Exposes the updater as two async commands that run in spawned tasks, each passing
 * ctx.app.version to an updater obtained for that call and turning the result into an answer
 * through json_or_error.
 */
#include "commands/answers.hpp"
#include "commands/table.hpp"
#include "update/updater.hpp"

namespace turnpost {

CommandList update_commands() {
    return {
        {"check_update", Kind::async,
         [](const ArgReader&, const Context& ctx) -> Answer {
             return json_or_error(check_update(configured_updater(), ctx.app.version));
         }},
        {"install_update", Kind::async,
         [](const ArgReader& args, const Context& ctx) -> Answer {
             Channel progress = args.channel("progress");
             return json_or_error(install_update(configured_updater(), ctx.app.version, progress, ctx.app.exit_process));
         }},
    };
}

}  // namespace turnpost
