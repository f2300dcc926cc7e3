#pragma once
// Argument texts that must reach the started game byte for byte, whatever a re-quoting of an
// argument vector would make of them: double quotes inside and unbalanced, backslashes before
// quotes and at the end, runs of spaces, a trailing space, letters outside ASCII, and nothing.
#include <string>
#include <vector>

namespace turnpost::testing {

inline std::vector<std::string> raw_argument_texts() {
    return {
        "-ko\"0:CLIENT:via_ip:10.0.0.5\" -ko\"10:player:J\xc3\xb6rg Smith\" -ko\"20:CLIENT:password:back\\slash \\\"",
        "a  \"b c\"\\\" \\\\\"d  e\\\\",
        "\"unbalanced \\",
        "trailing space ",
        "",
    };
}

}  // namespace turnpost::testing
