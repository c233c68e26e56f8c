#include "engine/filtering.hpp"

#include "engine/switching.hpp"
#include "engine/world.hpp"

namespace velicora::engine {

void aclDefaults(Device& d) {
  if ((d.kind == "router" || isManagedSwitch(d.typ())) && !d.cfg.acl) d.cfg.acl = AclCfg{};
}

void fwDefaults(Device& d) {
  // A block without zones reads with an empty map, so only firewalls need one.
  if (d.typ().fw && !d.cfg.fw) d.cfg.fw = FwCfg{};
}

void natDefaults(Device& d) {
  if (d.kind == "router" && !d.cfg.nat) d.cfg.nat = NatCfg{};
}

// ---- layer-3 switching ----

// Real models do not say yet whether they route: only generic switches do.
bool canL3(const Device& d) { return isManagedSwitch(d.typ()) && !d.model; }

std::optional<std::string> sviWhy(const Device& d, int vlan) {
  if (vlan < 1 || vlan > 4094) return "L'ID della VLAN è un numero tra 1 e 4094.";
  if (d.kind != "switch" || !canL3(d)) return "Questo modello non ha interfacce VLAN.";
  return std::nullopt;
}

std::optional<std::string> addSvi(Device& d, int vlan) {
  if (auto why = sviWhy(d, vlan)) return why;
  std::string name = "Vlan" + std::to_string(vlan);
  if (!d.cfg.ifs.has(name)) {
    InterfaceConfig ic;
    ic.svi = vlan;
    ic.len = 24;
    ic.up = true;
    d.cfg.ifs.items.emplace_back(name, ic);
  }
  vlanEnsure(d.cfg, vlan);
  d.cfg.svis = true;
  cfgChanged(d);
  return std::nullopt;
}

}  // namespace velicora::engine
