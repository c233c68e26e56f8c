/*
 * Picks powered-device data from the model before the type, then settles `pwr` and `poe` in the
 * configuration, leaving values already set where the field applies.
 */
#include "engine/poe.hpp"

#include "engine/world.hpp"

namespace velicora::engine {

std::optional<PdSpec> pdOf(const Device& d) {
  if (d.model && d.model->pd) return d.model->pd;
  return d.typ().pd;
}

void poeDefaults(Device& d) {
  const auto& t = d.typ();
  auto pd = pdOf(d);
  if (pd && !pd->only) {
    if (!d.cfg.pwr) d.cfg.pwr = "local";
  } else {
    d.cfg.pwr.reset();
  }
  if (isManagedSwitch(t) && !t.poesw && t.poebox.empty() && !d.cfg.poe) d.cfg.poe = PoeCfg{};
}

}  // namespace velicora::engine
