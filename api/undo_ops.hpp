// Operations of undo and redo, copy and paste, and the rules of saving.
#pragma once

#include "api/api.hpp"

namespace velicora::api {

Json opUnBegin(const Json&);
Json opUnInput(const Json&);
Json opUnTouch(const Json&);
Json opUnState(const Json&);
Json opUnReset(const Json&);
Json opUnUndo(const Json&);
Json opUnRedo(const Json&);
Json opClipCopy(const Json&);
Json opClipHas(const Json&);
Json opClipPaste(const Json&);
Json opRfName(const Json&);
Json opAutoText(const Json&);

}  // namespace velicora::api
