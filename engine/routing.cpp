#include "engine/routing.hpp"

#include <algorithm>

namespace velicora::engine {

void DynCfg::dropPort(const std::string& port) {
  ifs.erase(port);
  for (auto* b : {&passive, &costs}) {
    if (!*b) continue;
    Json& j = **b;
    if (j.is_object()) j.erase(port);
    else if (j.is_array()) j.erase(std::remove(j.begin(), j.end(), Json(port)), j.end());
  }
}

}  // namespace velicora::engine
