/*
 * Mode "passive" gives the two arguments "/passive" and "/update".
 */
#include "update/installer.hpp"

namespace turnpost {

std::vector<std::string> installer_arguments(std::string_view mode) { return {"/" + std::string(mode), "/update"}; }

}  // namespace turnpost
