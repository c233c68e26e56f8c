// Copy and paste: the clipboards, one per view, the copies' new names and
// the re-pointing of references among the copies.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace velicora::workspace {

using engine::Json;

constexpr double kPasteStep = 56;  // each paste without a point moves this much further
constexpr size_t kPasteBase = 28;  // a copied name's base, in characters
constexpr size_t kCopyBase = 34;   // a copied group's or rack's base

// What was copied in one view. The rack and cabling views add their racks,
// floor items, plan and source floor to the table's devices, links and notes.
struct Clip {
  bool full = false;
  int n = 0;  // pastes without a target point so far
  Json devs = Json::array();   // {id, type, x, y, cfg, macs}
  Json links = Json::array();
  Json notes = Json::array();
  Json racks = Json::array();
  Json items = Json::array();
  Json plan;
  std::optional<int> floor;
};

// "tav" (table), "rk" (rack view), "cb" (cabling view). They outlive loads.
struct Clipboards {
  Clip tav, rk, cb;
};
extern Clipboards CLIP;
// The clipboard of a view; none for an unknown view.
Clip* clipSlot(const std::string& view);

// "1 dispositivo", "3 dispositivi".
std::string nDisp(size_t n);

// Names of copies.
std::string pasteName(const std::string& name, const std::string& prefix);
std::string groupCopyName(const std::string& text);
std::string rackCopyName(const std::string& name);

// The chosen devices and annotations, with the links among the devices.
Clip clipOf(const std::vector<int>& devs, const std::vector<int>& notes);
// The confirmation of a copy on the table.
std::string clipCopyText(const Clip& c);

struct Pasted {
  std::vector<int> devs, notes;
  bool fixedAddr = false;  // a copy without DHCP keeps an address of the original
};
// The copies, offset by (dx, dy), with their links, notes and references.
Pasted clipInsert(const Clip& c, double dx, double dy);
// In the copies' configurations, old names and MACs become the copies'.
void clipRefs(const std::vector<engine::Device*>& copies, const std::map<std::string, std::string>& names,
              const std::map<std::string, std::string>& macs);
// After inserting: renamings propagated, topology recomputed, DHCP started.
void clipSettle(const std::vector<int>& devs);

// The offset that centres the copies on a point.
std::pair<double, double> clipCentre(const Clip& c, double x, double y);
// The message after a paste on the table.
std::string clipPasteText(const Pasted& p);

}  // namespace velicora::workspace
