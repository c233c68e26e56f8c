/*
 * Converts the configuration values that have more than one JSON form, and gives access to the
 * blocks kept as raw JSON.
 */
#include "engine/config.hpp"

#include <algorithm>

namespace velicora::engine {

bool VlanSet::has(int vid) const {
  return all || std::find(ids.begin(), ids.end(), vid) != ids.end();
}

// Unusable ids are skipped without failing the list; any other form returns false and leaves `out`
// untouched.
bool readValue(const Json& j, VlanSet& out) {
  if (j.is_string() && j.get<std::string>() == "all") {
    out = VlanSet{true, {}};
    return true;
  }
  if (!j.is_array()) return false;
  VlanSet v;
  for (auto& e : j) {
    int id = 0;
    if (readValue(e, id) && id >= 1 && id <= 4094) v.ids.push_back(id);
  }
  out = std::move(v);
  return true;
}

Json writeValue(const VlanSet& v) {
  if (v.all) return "all";
  return writeValue(v.ids);
}

// SecKey holds references, so these assignments land in the interface's own fields. The JSON form
// decides: an object is an address, anything else must read as a level.
bool readValue(const Json& j, SecKey& out) {
  if (j.is_object()) {
    SecAddr a;
    readValue(j, a);
    out.addr = std::move(a);
    return true;
  }
  int level = 0;
  if (!readValue(j, level, Clamp{0, 100})) return false;
  out.level = level;
  return true;
}

Json writeValue(const SecKey& v) {
  if (v.addr) return writeValue(*v.addr);
  return v.level ? Json(*v.level) : Json();
}

Json* DeviceConfig::block(std::string_view key) {
  auto it = extra.find(std::string(key));
  return it == extra.end() ? nullptr : &*it;
}

const Json* DeviceConfig::block(std::string_view key) const {
  auto it = extra.find(std::string(key));
  return it == extra.end() ? nullptr : &*it;
}

// An existing block is returned as it is, whatever `def` holds.
Json& DeviceConfig::ensureBlock(std::string_view key, const Json& def) {
  if (!extra.is_object()) extra = Json::object();
  auto k = std::string(key);
  if (!extra.contains(k)) extra[k] = def;
  return extra[k];
}

// A link without a media carries frames.
bool Link::noNet() const {
  return media && (*media == "coax" || *media == "alarm" || *media == "rs485" || *media == "tel");
}

}  // namespace velicora::engine
