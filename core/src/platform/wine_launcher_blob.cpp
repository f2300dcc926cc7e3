// The Wine game launcher's executable, built beside this library and embedded into it.
#include "platform/wine_launcher_blob.hpp"

__asm__(".pushsection .rodata,\"a\",@progbits\n"
        ".balign 16\n"
        "turnpost_wine_launcher_begin:\n"
        ".incbin \"" TURNPOST_WINE_LAUNCHER_EXE "\"\n"
        "turnpost_wine_launcher_end:\n"
        ".popsection\n");

extern "C" const unsigned char turnpost_wine_launcher_begin[] __asm__("turnpost_wine_launcher_begin");
extern "C" const unsigned char turnpost_wine_launcher_end[] __asm__("turnpost_wine_launcher_end");

namespace turnpost::platform {

std::string_view wine_launcher_exe() {
    return {reinterpret_cast<const char*>(turnpost_wine_launcher_begin),
            static_cast<std::size_t>(turnpost_wine_launcher_end - turnpost_wine_launcher_begin)};
}

}  // namespace turnpost::platform
