#pragma once
// The command table: the one handler of the page's named command calls.
#include <functional>
#include <string>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/call.hpp"
#include "bridge/runtime.hpp"
#include "commands/app_handle.hpp"

namespace turnpost {

enum class Kind { sync, async };

struct Context {
    Runtime& runtime;
    const AppHandle& app;
};

// A command body: reads its arguments from the reader (in its fixed order), runs, and answers.
using Body = std::function<Answer(const ArgReader& args, const Context& ctx)>;

struct Command {
    std::string name;
    Kind kind;
    Body body;
};

using CommandList = std::vector<Command>;

// Each subsystem's entries, defined beside their bodies' wrappers.
CommandList account_commands();
CommandList update_commands();
CommandList game_commands();
CommandList download_commands();
CommandList test_commands();  // the test build's extra commands; empty in the product

// Every command of this build.
CommandList command_table();

// Runs one call: answers it through call.respond (synchronous commands before returning,
// asynchronous ones from their task) and returns true, or returns false without answering when
// the name is not in the table.
bool invoke_handler(const CommandList& table, const Context& ctx, Call call);

// The same, answering an unknown name with the not-found text.
void dispatch(const CommandList& table, const Context& ctx, Call call);

}  // namespace turnpost
