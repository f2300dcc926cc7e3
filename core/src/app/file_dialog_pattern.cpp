/*
 * Turns a file extension into a glob pattern that ignores ASCII case.
 */
#include "app/file_dialog_pattern.hpp"

namespace turnpost::app {

std::string any_case_extension_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        // ASCII cases lie 32 apart. Characters other than letters come out equal in both, so "c7"
        // becomes "*.[cC]7".
        char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        if (lower != upper) {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // A glob character in an extension stands for itself.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

}  // namespace turnpost::app
