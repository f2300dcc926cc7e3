#include "platform/browser.hpp"

#include "platform/process.hpp"
#include "platform/win32.hpp"

namespace turnpost::platform {

// The shell's URL handler, run by Windows' own rundll32 (from the system folder, never one found
// in the current folder), with the URL as its one further argument.
Status open_in_browser(const std::string& url) {
    return start_detached({win32::narrow(win32::system_program(L"rundll32.exe")), "url.dll,FileProtocolHandler", url});
}

}  // namespace turnpost::platform
