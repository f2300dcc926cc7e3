#include "commands/table.hpp"
#include "update/updater.hpp"

namespace turnpost {

namespace {

Answer answer(Result<Json> result) {
    if (!result) return std::move(result).take_error();
    return std::move(result.value());
}

}  // namespace

CommandList update_commands() {
    return {
        {"check_update", Kind::async,
         [](const ArgReader&, const Context& ctx) -> Answer {
             return answer(check_update(configured_updater(), ctx.app.version));
         }},
        {"install_update", Kind::async,
         [](const ArgReader& args, const Context& ctx) -> Answer {
             Channel progress = args.channel("progress");
             return answer(install_update(configured_updater(), ctx.app.version, progress, ctx.app.exit_process));
         }},
    };
}

}  // namespace turnpost
