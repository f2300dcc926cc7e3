#include "account/token_store.hpp"
#include "commands/table.hpp"

namespace turnpost {

CommandList account_commands() {
    return {
        {"save_token", Kind::sync,
         [](const ArgReader& args, const Context&) -> Answer {
             std::string token = args.string("token");
             Status saved = save_token(system_credential_store(), token);
             if (!saved) return std::move(saved).take_error();
             return Json(nullptr);
         }},
        {"load_token", Kind::sync,
         [](const ArgReader&, const Context&) -> Answer {
             auto token = load_token(system_credential_store());
             return token ? Json(*token) : Json(nullptr);
         }},
        {"clear_token", Kind::sync,
         [](const ArgReader&, const Context&) -> Answer {
             clear_token(system_credential_store());
             return Json(nullptr);
         }},
    };
}

}  // namespace turnpost
