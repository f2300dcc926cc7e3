#pragma once
// Streams one download into a temporary file while hashing it, with a progress message after
// every written chunk.
#include <filesystem>
#include <string>

#include "bridge/channel.hpp"
#include "bridge/result.hpp"
#include "bridge/runtime.hpp"
#include "net/http.hpp"

namespace turnpost::downloads {

struct Streamed {
    // The SHA-256 of the body (64 lower-case hex digits) when it was written completely.
    Result<std::string> digest = fail("");
    // Whether the temporary file was created (a status failure creates none).
    bool temp_created = false;
};

// Sends `request`; a status from 400 to 599 fails with the client's status text before any file
// exists. Otherwise creates `temp` (emptying it), writes each chunk, hashes it and sends one
// Progress record on `progress`, then flushes and closes the file. Failures are the client's text
// or the file operation's display text.
Streamed stream_to_file(Runtime& runtime, const net::Request& request, const std::filesystem::path& temp,
                        const Channel& progress);

}  // namespace turnpost::downloads
