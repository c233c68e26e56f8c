#pragma once
// The JSON tree used by the project file, the api and every persisted record.
#include <nlohmann/json.hpp>

namespace velicora::base {

using Json = nlohmann::ordered_json;

}  // namespace velicora::base
