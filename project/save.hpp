// The rules of saving that are not browser calls: the proposed file name
// and whether a stored table holds work worth keeping.
#pragma once

#include <string>
#include <string_view>

#include "base/json.hpp"

namespace velicora::project {

// The name "Salva" proposes for the current file name (empty when none).
std::string rfName(std::string_view name);

// A project record with devices, notes, racks or cabling sites in it.
bool hasWork(const base::Json& record);

}  // namespace velicora::project
