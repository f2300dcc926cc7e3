/*
 * Lets the page save, load and clear a token in the system credential store through synchronous
 * commands.
 */
#include "account/token_store.hpp"
#include "commands/answers.hpp"
#include "commands/table.hpp"

namespace turnpost {

CommandList account_commands() {
    return {
        {"save_token", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer {
             // Read first, so a refused argument throws before the store is touched.
             std::string token = args.string("token");
             return null_or_error(save_token(system_credential_store(), token));
         }},
        {"load_token", Kind::sync,
         [](const ArgReader&, const Context&) -> Answer {
             // The page gets null when load_token yields no token.
             return string_or_null(load_token(system_credential_store()));
         }},
        {"clear_token", Kind::sync,
         [](const ArgReader&, const Context&) -> Answer {
             clear_token(system_credential_store());
             return Json(nullptr);
         }},
    };
}

}  // namespace turnpost
