// The model side of the table editor: annotations (labels, text boxes,
// shapes, groups), group membership, moving, aligning, duplicating, the
// arrangement without overlaps, the cable tool's port menu and messages.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace velicora::workspace {

using engine::Json;

// ---- annotations (W.notes) ----

constexpr double kNoteW = 230, kNoteH = 110;     // new label or text box
constexpr double kBoxMinW = 90, kBoxMinH = 44;   // smallest text box
constexpr double kShapeMin = 24;                 // smallest shape side
constexpr double kDupDev = 46, kDupNote = 24;    // duplicate offsets
constexpr double kGroupL = 68, kGroupR = 68, kGroupT = 86, kGroupB = 78;
constexpr size_t kGroupName = 40;

const std::vector<std::string>& noteColors();
const std::vector<std::string>& shapeKinds();
// Italian name of a shape kind ("Quadrato", "Nuvola", ...).
std::string shapeName(const std::string& shape);
// Default size of a new shape of that kind.
std::pair<double, double> shapeSize(const std::string& shape);

Json* noteById(int id);
// A label or text box at the point (label: anchor; box: top-left corner).
Json& noteAdd(const std::string& kind, double x, double y, const std::string& text = {});
// A shape at its default size centred on the point.
Json& shapeAdd(const std::string& shape, double cx, double cy);
// Applies the fields of `patch` that the note's kind has, normalised.
// Returns a refusal text, or nothing when done.
std::optional<std::string> noteSet(Json& n, const Json& patch);
bool noteRemove(int id);
Json& noteDup(const Json& n);
// Rotation that follows the pointer: snaps to the nearest right angle
// within 4 degrees, or to 15-degree steps with Shift.
double rotSnap(double deg, bool shift);

// A resize in progress, from the note's geometry when the drag began and the
// pointer's displacement since (table units). A text box grows from its
// corner; a shape from one side handle ("n", "e", "s", "w") with the opposite
// side kept in place along the shape's own axes, or with Shift scaled about
// its centre. `noteSet` then rounds and keeps the minimum sizes.
struct Geom {
  double x = 0, y = 0, w = 0, h = 0;
};
Geom resizeGeom(const std::string& kind, double rot, const Geom& from, const std::string& handle, double dx,
                double dy, bool shift);

// ---- groups ----

bool isGroup(const Json& n);
struct Items {
  std::vector<int> devs, notes;
};
// What a group contains: devices by centre, labels by anchor, other
// annotations lying wholly inside, and the contents of groups inside.
Items groupItems(const Json& group);
struct Done {
  std::string msg;
  bool bad = false;
  int id = 0;
};
// A group framing the devices; a refusal when fewer than two.
std::optional<Done> groupSel(const std::vector<int>& devIds, std::string& why);
// "Trasforma in gruppo" for an unrotated rectangle or square.
std::optional<Done> groupMake(Json& shape, std::string& why);
std::optional<std::string> groupRename(Json& group, const std::string& name);
std::string nextGroupName();

// ---- moving, aligning, duplicating, removing ----

// Everything that moves with the selection: selected groups carry their
// content (recursively) unless `alt` moves the frames alone.
Items dragSet(const std::vector<int>& devs, const std::vector<int>& notes, bool alt);
// The reference point of an item for alignment.
std::pair<double, double> notePoint(const Json& n);
void alignSel(char axis, const std::vector<int>& devs, const std::vector<int>& notes);
// A copy of the device at +46, +46 with its own name and no fault.
engine::Device* duplicateDev(engine::Device& d, std::string& msg);

// ---- arrangement without overlaps ----

struct Pos {
  int id;
  double x, y;
};
struct TidyResult {
  int moved = 0;
  std::string msg;
  bool bad = false;
  std::vector<Pos> before, after;
};
// `labelW` is the width of each device's widest label as drawn (absent: 0).
TidyResult tidyDevs(const std::map<int, double>& labelW);
// Restores `before` when every device still stands at `after` and the set
// of devices is the same; else the refusal.
std::string tidyUndo(const std::vector<Pos>& before, const std::vector<Pos>& after, bool& ok);

// ---- cables ----

// Palette cable types: their name and the socket class they plug into.
struct CableKind {
  std::string key, name, cls, media;
};
const std::vector<CableKind>& cableKinds();
const CableKind* cableKind(const std::string& key);
std::string portShort(const std::string& port);

struct PortRow {
  std::string port, shortName, note, peer;
  bool disabled = false;
};
struct PortMenu {
  std::string error;  // the device cannot start or end this cable
  std::string title;
  bool mediaChoice = false;
  std::vector<PortRow> ports;
};
PortMenu portMenu(const engine::Device& d, const std::string& kind, const std::string& media,
                  std::optional<int> from);
// The medium a cable from this port is laid in: "fiber", "cross" or "".
std::string cableMedia(const engine::Device& d, const std::string& port, const std::string& kind,
                       const std::string& media);
// The hint after the first end, or the refusal; `used` is the cable's medium.
std::string cableFirst(const engine::Device& d, const std::string& port, const std::string& kind,
                       const std::string& media, std::string& why, std::string& used);
// Lays the cable; the refusal or the outcome message.
engine::Link* cableLay(engine::Device& a, const std::string& pa, engine::Device& b, const std::string& pb,
                       const std::string& kind, const std::string& media, std::string& msg, bool& bad);
std::string linkKindName(const engine::Link& l);

}  // namespace velicora::workspace
