/*
 * Recognises channel texts and passes messages to the sink, dropping a message when no sink is set
 * or the sink throws.
 */
#include "bridge/channel.hpp"

#include <charconv>

namespace turnpost {

std::optional<std::uint64_t> parse_channel(std::string_view text) {
    if (text.substr(0, kChannelPrefix.size()) != kChannelPrefix) return std::nullopt;
    std::string_view digits = text.substr(kChannelPrefix.size());
    // The largest 64-bit id, 18446744073709551615, has 20 digits; a larger number of 20 digits
    // fails in from_chars below.
    if (digits.empty() || digits.size() > 20) return std::nullopt;
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

void Channel::send(const Json& message) const noexcept {
    if (!sink_) return;
    try {
        sink_(id_, message);
    } catch (...) {
        // A lost progress message must not stop the transfer.
    }
}

}  // namespace turnpost
