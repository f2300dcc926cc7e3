#pragma once
// Per-call progress channels. The page passes a channel as a text of the form
// "__turnpost_channel__:<id>"; the shell supplies the sink that carries a message to it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "bridge/json.hpp"

namespace turnpost {

inline constexpr std::string_view kChannelPrefix = "__turnpost_channel__:";

// Delivers one message to the page's channel `id`. Must be callable from any thread.
using ChannelSink = std::function<void(std::uint64_t id, const Json& message)>;

// The channel id that `text` names, or nothing when it is not of the channel form.
std::optional<std::uint64_t> parse_channel(std::string_view text);

class Channel {
public:
    Channel() = default;
    Channel(std::uint64_t id, ChannelSink sink) : id_(id), sink_(std::move(sink)) {}

    std::uint64_t id() const { return id_; }
    // Sending never fails the command: a message that cannot be delivered is dropped.
    void send(const Json& message) const noexcept;

private:
    std::uint64_t id_ = 0;
    ChannelSink sink_;
};

}  // namespace turnpost
