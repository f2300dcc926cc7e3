#pragma once
// JSON as it crosses the bridge. Records keep their field order, so everything uses the
// insertion-ordered flavour of nlohmann's json.
#include <nlohmann/json.hpp>

namespace turnpost {
using Json = nlohmann::ordered_json;
}
