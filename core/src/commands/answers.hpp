#pragma once
// Turning a command body's result into the bridge's answer.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/call.hpp"

namespace turnpost {

// null on success, else the error text.
inline Answer null_or_error(Status status) {
    if (!status) return std::move(status).take_error();
    return Json(nullptr);
}

// The raw bytes, else the error text.
inline Answer bytes_or_error(Result<std::vector<std::uint8_t>> bytes) {
    if (!bytes) return std::move(bytes).take_error();
    return Bytes{std::move(bytes.value())};
}

// A JSON value, else the error text.
inline Answer json_or_error(Result<Json> result) {
    if (!result) return std::move(result).take_error();
    return std::move(result.value());
}

// A string, or null when there is none.
inline Json string_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace turnpost
