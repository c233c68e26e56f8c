// The terminals: typing a line, the pane's state and keys, the
// quick-reference card and its scripts.
#pragma once

#include "api/api.hpp"

namespace velicora::api {

Json opTerm(const Json&);
Json opTermState(const Json&);
Json opTermKey(const Json&);
Json opTermRestore(const Json&);
Json opCheat(const Json&);
Json opScript(const Json&);
// The driver's real time (ms since its last call): the scripts type on.
Json opRealTime(const Json&);

}  // namespace velicora::api
