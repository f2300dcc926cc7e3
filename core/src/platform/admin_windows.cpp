/*
 * Asks the shell about administrator rights and converts its BOOL answer.
 */
#include <windows.h>
#include <shlobj.h>

#include "platform/admin.hpp"

namespace turnpost::platform {

bool is_user_an_admin() { return IsUserAnAdmin() != FALSE; }

}  // namespace turnpost::platform
