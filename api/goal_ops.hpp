// Configuration diagnostics and lab goals: the status lamps, the goals of
// the project, their judging, and the grading of a student's file.
#pragma once

#include "api/api.hpp"

namespace velicora::api {

Json opDiagnose(const Json&);
Json opLamps(const Json&);
Json opGoalKinds(const Json&);
Json opGoals(const Json&);
Json opGoalText(const Json&);
Json opGoalAdd(const Json&);
Json opGoalSet(const Json&);
Json opGoalRemove(const Json&);
Json opGoalPicks(const Json&);
Json opGoalsEval(const Json&);
Json opGrade(const Json&);

// The lamps of every device ({id, lamp, tip, diag}), for the table.
Json lampsJson();

}  // namespace velicora::api
