/*
 * Contributes an empty list, so command_table appends nothing for this part.
 */
#include "commands/table.hpp"

namespace turnpost {

CommandList test_commands() { return {}; }

}  // namespace turnpost
