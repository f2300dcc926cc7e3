#pragma once
// Helpers shared by the Windows layers: text between UTF-8 and UTF-16, the system's messages, and
// command lines built from argument vectors.
#include <string>
#include <string_view>
#include <vector>

namespace turnpost::platform::win32 {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring widen(std::string_view text);

// UTF-16 to UTF-8; code units that are not part of a valid surrogate pair become U+FFFD.
std::string narrow(std::wstring_view text);

// The system's display text for an error code, e.g. "The system cannot find the file specified.
// (os error 2)".
std::string system_message(unsigned long code);

// One argument as the C runtime's command-line parser (CommandLineToArgvW) reads it back: left
// as it is when it holds no space, tab or double quote and is not empty, otherwise between
// double quotes with every double quote and the backslashes before it escaped.
std::wstring quote_argument(std::wstring_view argument);

// The command line for an argument vector: the quoted arguments separated by single spaces.
std::wstring command_line(const std::vector<std::string>& argv);

// A program of Windows itself: the system folder (e.g. C:\Windows\System32), "\" and `name`.
std::wstring system_program(std::wstring_view name);

}  // namespace turnpost::platform::win32
