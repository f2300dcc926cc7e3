#pragma once
// Whether this program runs with administrator rights, as the game's elevation check sees it.

namespace turnpost::platform {

// On Windows the shell's IsUserAnAdmin. On Linux, under Wine, every program counts as running as
// administrator, so this answers true, as Wine's IsUserAnAdmin does.
bool is_user_an_admin();

}  // namespace turnpost::platform
