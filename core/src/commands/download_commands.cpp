#include "commands/table.hpp"

namespace turnpost {

CommandList download_commands() { return {}; }

}  // namespace turnpost
