#include "commands/table.hpp"

namespace turnpost {

CommandList update_commands() { return {}; }

}  // namespace turnpost
