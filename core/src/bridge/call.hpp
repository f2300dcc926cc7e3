#pragma once
// One command call from the page and the reply it gets.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/json.hpp"
#include "bridge/result.hpp"

namespace turnpost {

// A raw-byte reply (or a call that carried raw bytes instead of JSON arguments).
struct Bytes {
    std::vector<std::uint8_t> data;
};

// What a command answers: a JSON value, raw bytes, or an error text.
using Answer = std::variant<Json, Bytes, Error>;

struct Call {
    std::string name;
    std::variant<Json, Bytes> payload = Json::object();  // the named arguments
    ChannelSink channels;                                  // where progress messages go
    std::function<void(Answer)> respond;                   // called once, from any thread
};

}  // namespace turnpost
