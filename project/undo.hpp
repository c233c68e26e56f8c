// Undo and redo on whole snapshots of the project: the compact text of the
// ProjectRecord taken at the start of each gesture. Changes made by the
// running simulation are told apart from the user's by how long ago the
// user last touched the page.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velicora::project {

constexpr std::size_t kUnMax = 60;            // snapshots on the undo stack
constexpr std::size_t kUnChars = 30000000;    // their total length...
constexpr std::size_t kUnKeep = 3;            // ...dropping the oldest down to this many
constexpr double kUnUser = 700;               // ms after an input a change is the user's

// The history. Times are the front end's real milliseconds: the core has no clock.
struct Undo {
  std::vector<std::string> stack;  // oldest first
  std::vector<std::string> redo;
  std::optional<std::string> base;  // the state at the start of this gesture
  bool changed = false;  // the user changed the network during this gesture
  bool stale = true;     // the simulation did: base must be taken again
  double tUser = -1e300;
  bool busy = false;  // a snapshot is being restored
  bool own = false;   // this gesture is an undo, a redo or a load
};

// Outlives every reset of the world: a restore is a load.
extern Undo UN;

// The snapshot of the world now.
std::string unSnap();

// Start of a gesture (pointer or key down). `own` when it aims at undo or
// redo; a key repeat only counts as input.
void unBegin(double now, bool own, bool repeat = false);
// Any other input event of the user.
void unInput(double now);
// The world changed: the user's doing when the last input is recent.
void unTouch(double now);
// A change made by an operation of the user's (an edit through the api),
// whenever the front end gets to notice it.
void unEdited();
// Before undo or redo: the current gesture's change goes onto the stack.
void unSync();
// The limits on count and size.
void unTrim();
// History gone: a new table, an opened file, an example.
void unReset();

// What a restore keeps besides the project (the terminals live above this
// layer): called before the load, it returns what puts them back after.
using UnKeep = std::function<std::function<void()>()>;

struct UnDone {
  bool ok = false;
  std::string msg;
};
// Loads a snapshot as a file is opened, keeping what `keep` keeps; the
// message on failure.
std::optional<std::string> unRestore(const std::string& snap, const UnKeep& keep = {});
UnDone unUndo(const UnKeep& keep = {});
UnDone unRedo(const UnKeep& keep = {});

}  // namespace velicora::project
