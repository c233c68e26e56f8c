// What each operation does to the project, in one table beside the
// operation table: undo attributes the changes an edit makes to the user,
// and those made while simulated time runs to the simulation.
#pragma once

#include <string_view>

namespace velicora::api {

enum class Fx {
  unset,    // not classified yet: the test of the table fails
  none,     // reads, or changes only what is not saved (views, terminals, jobs)
  edit,     // may change the project: the user's doing
  sim,      // runs the simulation or starts something in it: its changes are not the user's
  replace,  // puts another project on the table
  history,  // undo and redo themselves
};

Fx fxOf(std::string_view op);

}  // namespace velicora::api
