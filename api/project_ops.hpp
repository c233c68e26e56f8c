// Operations on project files: serialise, load, read, open, and the text rules.
#pragma once

#include "api/api.hpp"

namespace velicora::api {

Json opSerialize(const Json&);
Json opLoad(const Json&);
Json opFileText(const Json&);
Json opRead(const Json&);
Json opCheck(const Json&);
Json opOpen(const Json&);
Json opCanon(const Json&);
Json opSum(const Json&);
Json opVerCmp(const Json&);

}  // namespace velicora::api
