#pragma once
// Reads a command's named arguments in the order the command asks for them. The first argument
// that cannot be read throws a Refusal carrying the bridge's text; the dispatcher turns it into
// the call's error answer, so it never leaves the command table.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/call.hpp"
#include "bridge/channel.hpp"
#include "bridge/json.hpp"

namespace turnpost {

struct Refusal {
    std::string text;
};

class ArgReader {
public:
    ArgReader(std::string_view command, const std::variant<Json, Bytes>& payload, ChannelSink sink = {})
        : command_(command), payload_(payload), sink_(std::move(sink)) {}

    std::string string(std::string_view key) const;
    std::uint16_t u16(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::optional<bool> opt_bool(std::string_view key) const;
    std::optional<std::string> opt_string(std::string_view key) const;
    Channel channel(std::string_view key) const;

private:
    // The value under `key`; nullptr when the key is missing. Refuses raw-byte payloads.
    const Json* find(std::string_view key) const;
    const Json& require(std::string_view key) const;
    std::uint64_t unsigned_in(std::string_view key, std::uint64_t max, std::string_view kind) const;
    [[noreturn]] void wrong(std::string_view key, const Json& value, std::string_view expected) const;

    std::string_view command_;
    const std::variant<Json, Bytes>& payload_;
    ChannelSink sink_;
};

// How a refusal describes the value it got: "null", "the boolean true", "the number 27015.5", ...
std::string describe_json(const Json& value);

// The answer to a command name that is not in the table.
std::string not_found_text(std::string_view name);

}  // namespace turnpost
