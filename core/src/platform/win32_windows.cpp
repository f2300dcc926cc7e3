/*
 * Converts text between UTF-8 and UTF-16 and uses that to build what the Windows layers hand to
 * the system or show to the user. Command lines start as UTF-8 arguments that are widened, then
 * quoted, then joined; error messages come from the system as UTF-16 and are narrowed. The
 * functions share no state.
 */
#include <windows.h>

#include "platform/win32.hpp"

namespace turnpost::platform::win32 {

std::wstring widen(std::string_view text) {
    if (text.empty()) return std::wstring();
    int size = static_cast<int>(text.size());
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string gets exactly the size the second call fills.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return std::string();
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

std::string system_message(unsigned long code) {
    WCHAR* message = nullptr;
    // The system allocates the text and stores its address in `message`, hence the pointer to a
    // pointer and the LocalFree below. Placeholders such as %1 stay as they are, since no values
    // are supplied for them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::wstring text = n && message ? std::wstring(message, n) : std::wstring();
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    std::string out = narrow(text);
    if (out.empty()) out = "Windows error";
    return out + " (os error " + std::to_string(code) + ")";
}

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    // Backslashes are counted, not written, until the next character shows how many are needed.
    // For a\"b the count is 1 at the quote, so 1 * 2 + 1 = 3 backslashes precede it.
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them: then each one is doubled,
        // and the quote itself escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // The closing quote follows: the backslashes before it are doubled too.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring command_line(const std::vector<std::string>& argv) {
    std::wstring line;
    for (const auto& argument : argv) {
        // Even an empty argument adds a pair of quotes, so the line is empty only before the first
        // one.
        if (!line.empty()) line.push_back(L' ');
        line += quote_argument(widen(argument));
    }
    return line;
}

std::wstring system_program(std::wstring_view name) {
    WCHAR folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // From MAX_PATH upwards the result is the size needed, not a length, and the buffer holds no
    // path.
    std::wstring path = n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring(L"C:\\Windows\\System32");
    if (path.back() != L'\\') path.push_back(L'\\');
    path += name;
    return path;
}

}  // namespace turnpost::platform::win32
