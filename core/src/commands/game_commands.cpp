#include "commands/table.hpp"

namespace turnpost {

CommandList game_commands() { return {}; }

}  // namespace turnpost
