/*
 * Resolves addresses to host names and uses them to search and describe the rows of the list.
 * nameMap takes a snapshot of the devices in W, and named and findRow read the copy they are
 * given, so it has to be built again after a device changes. findRow answers with an index into
 * the caller's vector. The simNotes overload for rows reduces them to three flags and passes these
 * to the one that holds the sentences.
 */
#include "analyzer/list.hpp"

#include "base/utf16.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

constexpr std::string_view kBroadcast = "Broadcast";

bool isBroadcastText(std::string_view a) { return a == "ff:ff:ff:ff:ff:ff" || a == "255.255.255.255"; }

}  // namespace

const std::string* Names::device(std::string_view addr) const {
  // Refused before the lookup, so a broadcast address is never taken for a device even if the map
  // holds it.
  if (isBroadcastText(addr)) return nullptr;
  auto it = m.find(std::string(addr));
  return it == m.end() ? nullptr : &it->second;
}

const std::string* Names::of(std::string_view addr) const {
  // Static because a pointer to it is returned; pointers from device last only as long as their
  // map entry.
  static const std::string bcast(kBroadcast);
  if (isBroadcastText(addr)) return &bcast;
  return device(addr);
}

Names nameMap() {
  Names nm;
  // The first device to claim an address keeps it, as in the flow diagram.
  for (auto& d : W.devs) {
    for (auto& [port, mac] : d->macs) nm.m.try_emplace(mac.str(), d->cfg.hostname);
    for (auto& [name, ic] : d->cfg.ifs)
      if (ic.ip) nm.m.try_emplace(I(*ic.ip), d->cfg.hostname);
  }
  return nm;
}

std::string named(const Names& nm, const std::string& addr) {
  const std::string* n = nm.device(addr);
  return n ? *n + " (" + addr + ")" : addr;
}

// Values with no field of the same name are translated first, RAW even to a port test. The rest
// are lowered and used as they are.
std::string protoFilter(std::string_view proto) {
  if (proto == "802.11") return "wlan";
  if (proto == "EAPOL") return "eapol";
  if (proto == "RAW") return "tcp.port == 9100";
  if (proto == "POP3") return "pop";
  if (proto == "IKE") return "isakmp";
  return base::jsLower(proto);
}

bool isTcp(const CaptureRecord& r) {
  return r.fr && r.fr->type == FrameType::ip && r.fr->ip && r.fr->ip->proto == IpProto::tcp && r.fr->ip->tcp;
}

std::optional<size_t> findRow(const std::vector<const Row*>& rows, std::optional<size_t> from, std::string_view query,
                              bool back, const Names& nm) {
  std::string q = base::jsLower(query);
  size_t n = rows.size();
  // An empty query would match every row, and without rows n - 1 and the remainder below would
  // have no meaning.
  if (q.empty() || n == 0) return std::nullopt;
  auto hit = [&](const Row& r) {
    const Cols& c = r.d.cols;
    auto has = [&](const std::string& s) { return base::jsLower(s).find(q) != std::string::npos; };
    if (has(c.src) || has(c.dst) || has(c.proto) || has(c.info)) return true;
    // of also names broadcasts, so searching for "broadcast" finds rows sent to one.
    for (auto* a : {&c.src, &c.dst})
      if (const std::string* name = nm.of(*a); name && has(*name)) return true;
    return false;
  };
  // k steps away from the start, wrapping; the selected row itself comes last.
  size_t start = from ? *from : (back ? 0 : n - 1);
  for (size_t k = 1; k <= n; ++k) {
    // Adding n first keeps the unsigned subtraction from going below zero. With five rows,
    // backwards from 1, the order is 0, 4, 3, 2, 1.
    size_t i = back ? (start + n - k % n) % n : (start + k) % n;
    if (hit(*rows[i])) return i;
  }
  return std::nullopt;
}

std::string findMiss(std::string_view query) {
  return "«" + std::string(query) + "» non compare in nessun frame dell'elenco.";
}

std::vector<std::string> simNotes(const std::vector<const Row*>& rows) {
  bool wifi = false, sat = false, cell = false;
  for (auto* r : rows) {
    if (!r->d.sim) continue;
    std::string_view m = r->rec->media;
    wifi = wifi || m == "wifi";
    sat = sat || m == "sat";
    cell = cell || m == "cell";
  }
  return simNotes(wifi, sat, cell);
}

std::vector<std::string> simNotes(bool wifi, bool sat, bool cell) {
  std::vector<std::string> out;
  if (wifi)
    out.push_back(
        "Il simulatore tratta il WiFi come un ponte Ethernet: intestazioni radiotap e 802.11, beacon, sonde, "
        "autenticazione, associazione e stretta di mano WPA2 sono ricostruiti a scopo didattico, non provengono da una "
        "vera scheda radio. I dati protetti sono mostrati in chiaro.");
  if (sat)
    out.push_back(
        "Sui collegamenti satellitari il trasporto radio è mostrato come Ethernet: il ritardo di ogni tratto è un valore "
        "tipico dell'orbita, scritto nel dettaglio del frame.");
  if (cell) out.push_back("La rete mobile è semplificata e mostrata come Ethernet.");
  return out;
}

}  // namespace velicora::analyzer
