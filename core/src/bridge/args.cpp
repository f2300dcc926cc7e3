/*
 * Turns the payload of a call into typed C++ values, or throws a Refusal whose text names the
 * command and the argument. The public readers all reach the payload through find, directly or by
 * way of require, so raw bytes and non-object arguments are refused in one place before any type
 * is checked. A value of the wrong type then goes to wrong, which adds what describe_json says
 * about it. The reader holds only a view of the name and a reference to the payload, so both must
 * outlive it.
 */
#include "bridge/args.hpp"

#include <limits>

namespace turnpost {

namespace {
std::string lead(std::string_view command, std::string_view key) {
    return "Command " + std::string(command) + ": argument " + std::string(key);
}
}  // namespace

// Numbers and booleans are spelled out, as in "the number 70000", but strings, arrays and objects
// are named by kind only, so their contents don't enter the error text.
std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "the boolean true" : "the boolean false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "the number " + value.dump();
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "a value of another kind";
    }
}

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

// The pointer leads into the payload itself. A key that is present with a null value gives a
// non-null pointer, which is why the optional readers test is_null() as well.
const Json* ArgReader::find(std::string_view key) const {
    if (std::holds_alternative<Bytes>(payload_)) {
        throw Refusal{lead(command_, key) + " can't be read: the call carried raw bytes instead of a JSON object"};
    }
    const Json& args = std::get<Json>(payload_);
    if (!args.is_object()) {
        throw Refusal{lead(command_, key) + " can't be read: the arguments are " + describe_json(args) +
                      ", not a JSON object"};
    }
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

const Json& ArgReader::require(std::string_view key) const {
    const Json* value = find(key);
    if (!value) throw Refusal{lead(command_, key) + " is missing"};
    return *value;
}

void ArgReader::wrong(std::string_view key, const Json& value, std::string_view expected) const {
    throw Refusal{lead(command_, key) + " must be " + std::string(expected) + ", but got " + describe_json(value)};
}

std::string ArgReader::string(std::string_view key) const {
    const Json& value = require(key);
    if (!value.is_string()) wrong(key, value, "a string");
    return value.get<std::string>();
}

// The bound is checked on 64 bits before u16 and u32 narrow the result: with max 65535, 65536 is
// refused instead of wrapping to 0. The unsigned test comes first because is_number_integer() is
// also true for unsigned values, and the sign is checked before the cast, which would turn -1 into
// a huge number.
std::uint64_t ArgReader::unsigned_in(std::string_view key, std::uint64_t max, std::string_view kind) const {
    const Json& value = require(key);
    // Only integers written without fraction or exponent are integer kinds; negatives are refused.
    bool in_range = value.is_number_unsigned() ? value.get<std::uint64_t>() <= max
                    : value.is_number_integer() ? value.get<std::int64_t>() >= 0 &&
                                                      static_cast<std::uint64_t>(value.get<std::int64_t>()) <= max
                                                : false;
    if (!in_range) wrong(key, value, kind);
    return value.is_number_unsigned() ? value.get<std::uint64_t>()
                                      : static_cast<std::uint64_t>(value.get<std::int64_t>());
}

std::uint16_t ArgReader::u16(std::string_view key) const {
    return static_cast<std::uint16_t>(
        unsigned_in(key, std::numeric_limits<std::uint16_t>::max(), "an integer from 0 to 65535"));
}

std::uint32_t ArgReader::u32(std::string_view key) const {
    return static_cast<std::uint32_t>(
        unsigned_in(key, std::numeric_limits<std::uint32_t>::max(), "an integer from 0 to 4294967295"));
}

// A missing key and an explicit null both give nullopt, so the caller can still tell them from
// false.
std::optional<bool> ArgReader::opt_bool(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_boolean()) wrong(key, *value, "true, false or null");
    return value->get<bool>();
}

std::optional<std::string> ArgReader::opt_string(std::string_view key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) wrong(key, *value, "a string or null");
    return value->get<std::string>();
}

// The Channel gets its own copy of the sink and may therefore outlive this reader.
Channel ArgReader::channel(std::string_view key) const {
    const Json& value = require(key);
    if (!value.is_string()) wrong(key, value, "a progress channel");
    auto id = parse_channel(value.get_ref<const std::string&>());
    if (!id) throw Refusal{lead(command_, key) + " is not a progress channel"};
    return Channel(*id, sink_);
}

}  // namespace turnpost
