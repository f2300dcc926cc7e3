#include "commands/table.hpp"

namespace turnpost {

CommandList account_commands() { return {}; }

}  // namespace turnpost
