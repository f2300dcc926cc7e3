/*
 * Joins the subsystems' command lists into one table and routes a page call to its body. dispatch
 * hands the call to invoke_handler, which runs a sync body in place and an async one in a spawned
 * task. Both ways go through run_body, which turns exceptions into error answers.
 */
#include "commands/table.hpp"

#include <exception>
#include <memory>

namespace turnpost {

CommandList command_table() {
    CommandList table;
    for (auto part : {account_commands, game_commands, download_commands, update_commands, test_commands}) {
        for (auto& command : part()) table.push_back(std::move(command));
    }
    return table;
}

namespace {

Answer run_body(const Command& command, const Call& call, const Context& ctx) {
    try {
        ArgReader args(command.name, call.payload, call.channels);
        return command.body(args, ctx);
    } catch (const Refusal& refusal) {
        return Error{refusal.text};
    } catch (const std::exception& e) {
        // A fault inside a body still answers, so the page's call never hangs.
        return Error{"Internal error in " + command.name + ": " + e.what()};
    } catch (...) {
        return Error{"Internal error in " + command.name};
    }
}

}  // namespace

bool invoke_handler(const CommandList& table, const Context& ctx, Call call) {
    const Command* command = nullptr;
    // The first match wins, so a later entry with a duplicate name is never reached.
    for (const auto& entry : table) {
        if (entry.name == call.name) {
            command = &entry;
            break;
        }
    }
    if (!command) return false;
    if (command->kind == Kind::sync) {
        Answer answer = run_body(*command, call, ctx);
        call.respond(std::move(answer));
        return true;
    }
    auto owned = std::make_shared<Call>(std::move(call));
    // The task holds a raw pointer into the table and a Context made of references, so the table,
    // the runtime and the app handle must outlive it.
    ctx.runtime.spawn([command, owned, ctx] {
        Answer answer = run_body(*command, *owned, ctx);
        owned->respond(std::move(answer));
    });
    return true;
}

void dispatch(const CommandList& table, const Context& ctx, Call call) {
    // Copied before the move: invoke_handler consumes the call even when it returns false.
    auto respond = call.respond;
    std::string name = call.name;
    if (!invoke_handler(table, ctx, std::move(call))) respond(Error{not_found_text(name)});
}

}  // namespace turnpost
