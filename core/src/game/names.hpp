#pragma once
// The name rules for everything the page passes that becomes part of a path or of the game's
// command line, the mod's car folder, and the lossy conversion of file-system names to text.
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/result.hpp"

namespace turnpost {

// A series, mod, file or content name: 1 to 128 bytes, no "..", only ASCII letters, digits,
// space and "_-.()". Fails with "Not allowed as a name: <name>".
Status check_name(std::string_view name);

// A player name or join password for the game: at most 64 bytes, no control character (U+0000 to
// U+001F, U+007F to U+009F) and no double quote. Fails with
// "Name or password has characters NR2003 can't take".
Status check_nr2003_text(std::string_view text);

// The mod's car folder, <gameDir>/series/<modName>/cars, after check_name on the mod name. The
// folder is neither tested nor created.
Result<std::filesystem::path> cars_dir(const std::filesystem::path& game_dir, std::string_view mod_name);

// Bytes from the file system (or an archive) as UTF-8 text: every byte that is not part of a valid
// UTF-8 sequence becomes U+FFFD.
std::string lossy_text(std::string_view bytes);

// A path or a file name as UTF-8 text, converted lossily.
std::string lossy_name(const std::filesystem::path& path);

// The Unicode lower-case form of UTF-8 text (full default mapping, final sigma included).
std::string unicode_lower(std::string_view text);

}  // namespace turnpost
