/*
 * Reports administrator rights as a constant, without asking the system.
 */
#include "platform/admin.hpp"

namespace turnpost::platform {

bool is_user_an_admin() { return true; }

}  // namespace turnpost::platform
