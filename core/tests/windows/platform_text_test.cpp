// Text between UTF-8 and UTF-16 in the Windows layers: exact for text, U+FFFD for what is not.
#include <gtest/gtest.h>

#include "platform/win32.hpp"

namespace turnpost {
namespace {

using platform::win32::narrow;
using platform::win32::widen;

TEST(WindowsText, Utf16ToUtf8ReplacesOnlyUnpairedSurrogates) {
    struct Case {
        std::wstring utf16;
        std::string utf8;
    };
    const std::string kReplacement = "\xEF\xBF\xBD";
    // A high surrogate followed by a low one is a single character, so D83D DE00 gives four bytes,
    // while the same units reversed are two unpaired halves and give two replacements. The
    // explicit length 3 keeps the text after the NUL, where a plain literal would end at "a".
    for (const Case& c : std::vector<Case>{
             {L"J\u00f6rg", "J\xC3\xB6rg"},
             {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
             {std::wstring{L'a', 0xD83D, L'b'}, "a" + kReplacement + "b"},
             {std::wstring{L'a', 0xDE00}, "a" + kReplacement},
             {std::wstring{0xDE00, 0xD83D}, kReplacement + kReplacement},
             {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
             {L"", ""},
         }) {
        EXPECT_EQ(narrow(c.utf16), c.utf8);
    }
}

TEST(WindowsText, Utf8ToUtf16) {
    EXPECT_EQ(widen("J\xC3\xB6rg \xF0\x9F\x98\x80"), (std::wstring{L'J', 0xF6, L'r', L'g', L' ', 0xD83D, 0xDE00}));
    // The literal is split because a hex escape takes every hex digit after it, so "\xFFb" would
    // read the b as part of the number.
    EXPECT_EQ(widen("a\xFF" "b"), (std::wstring{L'a', 0xFFFD, L'b'}));
    EXPECT_EQ(widen(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(WindowsText, SystemMessagesCarryTheCode) {
    std::string text = platform::win32::system_message(2);
    // Strictly greater, so some message text must stand before the suffix, which is 13 characters
    // long.
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << text;
    EXPECT_EQ(text.substr(text.size() - 13), " (os error 2)") << text;
}

}  // namespace
}  // namespace turnpost
