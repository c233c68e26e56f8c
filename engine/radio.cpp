/*
 * Decides which transmitter each station radio is attached to and carries frames over the air.
 * recalcRadio scans, picks and stores the result in Device::assoc, where a positive id means
 * attached and -1 a broken attachment to be redone; radioXmit and radioLand deliver by it. For
 * WPA2 Enterprise the scan itself begins the 802.1X exchange, and the end of that exchange
 * schedules another recalculation, which then finds the station admitted or refused. The shared
 * world W holds the devices, the flights and the clock.
 */
#include "engine/radio.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/num.hpp"
#include "base/utf16.hpp"
#include "engine/dhcp.hpp"
#include "engine/physical.hpp"
#include "engine/proto/wlan.hpp"
#include "engine/services/dns.hpp"
#include "engine/switching.hpp"

namespace velicora::engine {

namespace {

// Reach in the units of the device coordinates, before the band factor. A word other than "bassa"
// and "alta" counts as medium power.
double powerRange(std::string_view power, bool wifi) {
  if (power == "bassa") return wifi ? 130 : 260;
  if (power == "alta") return wifi ? 290 : 580;
  return wifi ? 200 : 400;
}

// Multiplies the reach: medium WiFi power on band "5" covers 200 × 0.7 = 140. An unlisted band
// leaves it unchanged.
double bandFactor(std::string_view band) {
  if (band == "5") return 0.7;
  if (band == "700") return 1.3;
  if (band == "3500") return 0.75;
  return 1;  // 2.4 GHz, 1800 MHz
}

// Slow-down of a hop by the mobile technology in use.
double rslow(std::string_view tech) {
  // A hop over "3G" takes 1.6 times the normal time; an empty or unlisted technology keeps the
  // normal time.
  if (tech == "H+") return 1.3;
  if (tech == "3G") return 1.6;
  if (tech == "E") return 3;
  return 1;
}

bool sameText(std::string_view a, std::string_view b) { return base::sameIgnoringCase(a, b); }

// Objects whose radio belongs to another kind of network (their own mesh,
// not WiFi): wired connected objects.
bool foreignRadio(const Device& d) {
  // Both signs are needed, a connected-object type and an eth0 port. radioOn refuses such devices,
  // so they are neither listed as transmitters nor attached as stations.
  const DeviceType& t = d.typ();
  return !t.iot.empty() && std::find(t.ports.begin(), t.ports.end(), "eth0") != t.ports.end();
}

// The port named "radio" is the transmitting side; other interfaces with a radio kind are the
// station side.
bool isStationRadio(std::string_view name, const InterfaceConfig& ic) { return ic.radio && name != "radio"; }

double distance(const Device& a, const Device& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The address an access point or gateway sends from towards `to`.
Ip mgmtSrc(const Device& ap, uint32_t to) {
  // Follows the route first, then takes the address of the outgoing interface. With no route or no
  // address the result is empty, which eapLook reports as a server that cannot be reached.
  auto r = lookup(ap, to);
  if (!r) return std::nullopt;
  const InterfaceConfig* ic = ap.cfg.ifs.find(r->ifn);
  if (!ic || !ic->ip) return std::nullopt;
  return ic->ip;
}

// The joined fp strings become part of the key in eapLook, so a change in the trusted authorities
// leads to a new 802.1X exchange.
std::string trustFps(const Device& d) {
  std::string out;
  if (const Json* t = d.cfg.block("trust"); t && t->is_array())
    for (auto& e : *t)
      if (e.is_object() && e.contains("fp") && e["fp"].is_string()) out += e["fp"].get<std::string>() + ",";
  return out;
}

// Keeps the transmitters of one kind once per recalculation.
struct Tx {
  Device* d;
  double range;
};
std::vector<Tx> transmitters(std::string_view kind, const Device* except) {
  std::vector<Tx> out;
  for (auto& p : W.devs) {
    Device& t = *p;
    // radioOn looks at the port named "radio", so a transmitter that is powered off, shut down or
    // in airplane mode drops out before distances matter.
    if (&t == except || t.dead || t.typ().radio != kind || !radioOn(t, "radio")) continue;
    out.push_back({&t, radioRange(t)});
  }
  return out;
}

// `start` is the station itself when an Enterprise network may begin its
// 802.1X exchange, and null for a scan that changes nothing.
void scanWifi(const Device& d, Device* start, const InterfaceConfig& ic, const std::string& ifn,
              const std::vector<Tx>& txs, std::vector<ScanEntry>& out) {
  // value_or returns a temporary, which the const reference keeps alive until the function ends.
  const std::string& want = ic.ssid.value_or("");
  for (auto& [t, range] : txs) {
    double dist = distance(d, *t);
    if (dist > range) continue;
    // Falls in a straight line from 1 beside the transmitter to 0 at the edge, then is raised to
    // kSigFloor if lower. At 50 out of 200 the formula gives 0.75.
    double sig = std::max(kSigFloor, 1 - dist / range);
    auto nets = apNets(*t);
    if (nets.empty()) continue;
    // Entry 0 stands in when no network has the wanted name, so the access point is still listed,
    // marked "altra rete".
    size_t pick = 0;
    for (size_t i = 0; i < nets.size(); ++i)
      if (nets[i].ssid == want) {
        pick = i;
        break;
      }
    const ApNet& n = nets[pick];
    ScanEntry e{t, dist, sig, n.ssid, n.sec, {}, !want.empty() && want == n.ssid, n.vlan, false, {}};
    // The first obstacle becomes the reason, and a matching network without one is usable.
    // Enterprise networks take their reason from the 802.1X state instead of comparing the
    // password here.
    if (!e.match) e.why = "altra rete";
    else if (n.sec == "wpa2e") e.why = start ? eapWhy(*start, ifn, *t) : eapSee(d, ifn, *t);
    else if (n.sec != "open" && n.pass != ic.pass.value_or("")) e.why = "password errata";
    e.ok = e.match && e.why.empty();
    out.push_back(std::move(e));
    // The other networks of the same access point are listed with the same signal, but with ok
    // false, so radioPick passes over them.
    for (size_t i = 0; i < nets.size(); ++i)
      if (i != pick)
        out.push_back(ScanEntry{t, dist, sig, nets[i].ssid, nets[i].sec, {}, false, nets[i].vlan, false, "altra rete"});
  }
}

void scanCell(const Device& d, const InterfaceConfig& ic, const std::vector<Tx>& txs, std::vector<ScanEntry>& out) {
  const std::string& op = ic.op.value_or("");
  std::string mode = ic.mode.value_or("auto");
  auto cap = techCap(d);
  for (auto& [t, range] : txs) {
    double dist = distance(d, *t);
    if (dist > range || !t->cfg.cell) continue;
    const CellCfg& c = *t->cfg.cell;
    double sig = std::max(kSigFloor, 1 - dist / range);
    auto at = cellTechs(*t);
    // known is what both sides support, and acc what the interface's mode also accepts. Both keep
    // the order of cellTechs, which is that of CTECH, so their first entry has the highest
    // techRank.
    std::vector<std::string> known, acc;
    for (auto& x : at)
      if (std::find(cap.begin(), cap.end(), x) != cap.end()) known.push_back(x);
    for (auto& x : known)
      if (modeOk(mode, x)) acc.push_back(x);
    ScanEntry e{t, dist, sig, c.op, {}, {}, !op.empty() && sameText(op, c.op), std::nullopt, false, {}};
    // Shows the best accepted technology, else the best shared one, else the antenna's best. at[0]
    // exists because cellTechs does not return an empty list.
    e.tech = !acc.empty() ? acc[0] : !known.empty() ? known[0] : at[0];
    // Obstacles are tried in the order operator, technology, mode, APN. Operator and APN compare
    // without regard to case, and an interface with no operator set matches nothing.
    if (!e.match) e.why = "altro operatore";
    else if (known.empty()) e.why = "il terminale non conosce " + techLabel(at);
    else if (acc.empty()) e.why = "il terminale accetta solo " + std::string(modeName(mode) ? modeName(mode) : mode);
    else if (!sameText(ic.apn.value_or(""), c.apn)) e.why = "APN errato";
    e.ok = e.match && e.why.empty();
    out.push_back(std::move(e));
  }
}

// Takes finished transmitter lists, so recalcRadio can build them once per round and reuse them
// for each station. An interface without a radio gives an empty list.
std::vector<ScanEntry> scanWith(const Device& d, Device* start, const std::string& ifn, const std::vector<Tx>& wifi,
                                const std::vector<Tx>& cell) {
  std::vector<ScanEntry> out;
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->radio) return out;
  if (*ic->radio == "wifi") scanWifi(d, start, *ic, ifn, wifi, out);
  else if (*ic->radio == "cell") scanCell(d, *ic, cell, out);
  // Stable, so at equal signal the listing order holds and the network picked in scanWifi stays
  // ahead of its access point's others.
  std::stable_sort(out.begin(), out.end(), [](const ScanEntry& a, const ScanEntry& b) { return a.sig > b.sig; });
  return out;
}

// ---- management frames ----

void mgmtFrames(Device& sta, const std::string& ifn, Device& ap, const std::vector<std::pair<MgmtKind, bool>>& seq) {
  // Slightly before now, in order: the k-th at (k - 11) × 0.6 ms.
  for (size_t k = 0; k < seq.size(); ++k) {
    auto [kind, fromSta] = seq[k];
    CaptureRecord rec;
    // A full join of ten frames runs from -6.6 ms for k = 0 to -1.2 ms for k = 9.
    rec.dt = (double(k) - 11) * 0.6;
    rec.media = "wifi";
    rec.radio = ap.id;
    rec.a = fromSta ? sta.id : ap.id;
    rec.ap = fromSta ? ifn : "radio";
    rec.b = fromSta ? ap.id : sta.id;
    rec.bp = fromSta ? std::string("radio") : ifn;
    // Only the key of the frame type is stored beside the device ids; mgmtFrame looks up MAC
    // addresses and SSID when the record is read.
    rec.mgmt = keyOf(kMgmtKinds, kind);
    rec.sta = sta.id;
    rec.ifn = ifn;
    capPush(std::move(rec));
  }
}

// Six frames on an open network; the four key messages make it ten when the main network has
// security. The flag of each pair says whether the station is the sender.
std::vector<std::pair<MgmtKind, bool>> joinSeq(const Device& ap) {
  std::vector<std::pair<MgmtKind, bool>> s = {{MgmtKind::probeReq, true},  {MgmtKind::probeResp, false},
                                              {MgmtKind::authReq, true},   {MgmtKind::authResp, false},
                                              {MgmtKind::assocReq, true},  {MgmtKind::assocResp, false}};
  if (ap.cfg.wifi && ap.cfg.wifi->sec != "open")
    s.insert(s.end(), {{MgmtKind::eapol1, false}, {MgmtKind::eapol2, true}, {MgmtKind::eapol3, false}, {MgmtKind::eapol4, true}});
  return s;
}

// What a station forgets when its transmitter changes.
// What a station learned through its old transmitter no longer holds.
void assocChanged(Device& d) {
  d.arp.clear();
  dnsFlush(d);
}

void clearAddr(InterfaceConfig& ic) {
  ic.ip.reset();
  ic.gw.reset();
  ic.dns.reset();
}

// Erases by the station's MAC, the key cellAttach files the lease under, which frees the address
// for another station.
void releaseLease(Device* ant, const Device& sta, const std::string& ifn) {
  if (!ant) return;
  if (const Mac* m = sta.macs.find(ifn)) ant->leases.erase(*m);
}

}  // namespace

// ---- configuration ----

void radioDefaults(Device& d) {
  const DeviceType& t = d.typ();
  DeviceConfig& c = d.cfg;
  if (t.radio == "wifi") {
    if (!c.wifi) {
      WifiCfg w;
      w.ssid = "WiFi-" + c.hostname;
      c.wifi = w;
    }
    WifiCfg& w = *c.wifi;
    // Pulls a channel into its band's range: 36 left over on a band other than "5" becomes 13.
    w.channel = w.band == "5" ? std::clamp(w.channel, 36, 165) : std::clamp(w.channel, 1, 13);
    if (w.nets) {
      std::vector<WifiNet> keep;
      for (auto& n : *w.nets) {
        // Networks are looked up by name, so a second one with the same name could not be reached.
        // The main network counts towards the limit, hence the + 1: with a limit of 4, three extra
        // networks stay, and with a limit of 1 none.
        bool dup = n.ssid == w.ssid ||
                   std::any_of(keep.begin(), keep.end(), [&](const WifiNet& k) { return k.ssid == n.ssid; });
        if (n.ssid.empty() || dup || int(keep.size()) + 1 >= apMax(d)) continue;
        keep.push_back(n);
      }
      if (keep.empty()) w.nets.reset();
      else w.nets = std::move(keep);
    }
    // A file with VLANs on its networks gets the bridge that carries them.
    if (apMulti(d)) apSync(d);
  }
  if (t.radio == "cell") {
    if (!c.cell) c.cell = CellCfg{};
    CellCfg& cc = *c.cell;
    std::vector<std::string> techs;
    // Without a list, the single technology becomes a list of one, or the first of CTECH if
    // techRank does not know it. An existing list loses unknown and repeated entries and keeps its
    // order.
    if (!cc.techs) {
      techs.push_back(techRank(cc.tech) ? cc.tech : std::string(CTECH[0]));
    } else {
      for (auto& x : *cc.techs)
        if (techRank(x) && std::find(techs.begin(), techs.end(), x) == techs.end()) techs.push_back(x);
      if (techs.empty()) techs.emplace_back(CTECH[0]);
    }
    cc.techs = std::move(techs);
  }
}

void stationRadioDefaults(Device& d) {
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!isStationRadio(name, ic) || *ic.radio != "cell") continue;
    std::string m = ic.mode.value_or("auto");
    // A mode that modeName cannot name goes back to "auto", which modeOk accepts for every
    // technology.
    if (m != "auto" && !modeName(m)) ic.mode = "auto";
  }
  if (d.cfg.radd) {
    RaddCfg& r = *d.cfg.radd;
    std::vector<RadUser> users;
    // Names are lowered here and in the requests built by eapStart and apRx, so serverRx can
    // compare them exactly. Users without a name are dropped.
    for (auto& u : r.users)
      if (!u.user.empty()) users.push_back(RadUser{base::jsLower(u.user), u.pass, u.extra});
    r.users = std::move(users);
    // radLog appends at the end, so cutting from the front keeps the newest entries.
    if (r.log.size() > kRadLogMax) r.log.erase(r.log.begin(), r.log.end() - kRadLogMax);
  }
}

// ---- state ----

int techRank(std::string_view tech) {
  // Earlier entries of CTECH rank higher: with five entries the first gets 5 and the last 1, which
  // leaves 0 to mean unknown.
  for (size_t i = 0; i < std::size(CTECH); ++i)
    if (CTECH[i] == tech) return int(std::size(CTECH) - i);
  return 0;
}

// High mobile power on band "700" reaches 580 × 1.3 = 754. A device that does not transmit, or has
// no settings for its kind, gets 0.
double radioRange(const Device& tx) {
  const DeviceType& t = tx.typ();
  if (t.radio == "wifi" && tx.cfg.wifi) return powerRange(tx.cfg.wifi->power, true) * bandFactor(tx.cfg.wifi->band);
  if (t.radio == "cell" && tx.cfg.cell) return powerRange(tx.cfg.cell->power, false) * bandFactor(tx.cfg.cell->band);
  return 0;
}

// Judges the device's own side only; whether a station is attached to anything is left to radioUp.
bool radioOn(const Device& d, std::string_view ifn) {
  if (!powered(d)) return false;
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->up) return false;
  if (d.cfg.airplane.value_or(false)) return false;
  return !foreignRadio(d);
}

bool isTransmitter(const Device& d) { return !d.typ().radio.empty() && d.cfg.ifs.has("radio"); }

// A missing entry, the -1 of radioMark and the id of a dead or vanished device all come out as
// null, so callers need a single test.
Device* assocOf(const Device& d, std::string_view ifn) {
  auto it = d.assoc.find(ifn);
  if (it == d.assoc.end() || it->second <= 0) return nullptr;
  Device* t = dev(it->second);
  return t && !t->dead ? t : nullptr;
}

// A transmitter needs only its own radio, a station also a transmitter whose radio is on. A
// switched-off access point therefore cuts its stations even before recalcRadio has run.
bool radioUp(const Device& d, std::string_view port) {
  if (port == "radio" && isTransmitter(d)) return radioOn(d, port);
  if (!radioOn(d, port)) return false;
  Device* t = assocOf(d, port);
  return t && radioOn(*t, "radio");
}

// ---- scanning and choosing ----

std::vector<ScanEntry> radioScan(Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->radio) return {};
  bool wifi = *ic->radio == "wifi";
  auto txs = transmitters(wifi ? "wifi" : "cell", &d);
  return wifi ? scanWith(d, &d, ifn, txs, {}) : scanWith(d, &d, ifn, {}, txs);
}

// Gives the same kind of list as radioScan, but with a null start: scanWifi then asks eapSee,
// which reports the 802.1X state without beginning an exchange.
std::vector<ScanEntry> radioSee(const Device& d, const std::string& ifn) {
  const InterfaceConfig* ic = d.cfg.ifs.find(ifn);
  if (!ic || !ic->radio) return {};
  bool wifi = *ic->radio == "wifi";
  auto txs = transmitters(wifi ? "wifi" : "cell", &d);
  return wifi ? scanWith(d, nullptr, ifn, txs, {}) : scanWith(d, nullptr, ifn, {}, txs);
}

// Considers only entries marked ok. A mobile radio takes the highest-ranked technology among
// signals of at least kMinTechSig and lets signal break ties, so a better technology at 0.4 beats
// a lesser one at 0.9 if 0.4 meets that minimum. If none does, and for WiFi, the strongest signal
// wins.
Device* radioPick(const InterfaceConfig& ic, const std::vector<ScanEntry>& scan) {
  const ScanEntry* best = nullptr;
  if (ic.radio && *ic.radio == "cell") {
    for (auto& e : scan) {
      if (!e.ok || e.sig < kMinTechSig) continue;
      if (!best || techRank(e.tech) > techRank(best->tech) ||
          (techRank(e.tech) == techRank(best->tech) && e.sig > best->sig))
        best = &e;
    }
    if (best) return best->ap;
  }
  for (auto& e : scan)
    if (e.ok && (!best || e.sig > best->sig)) best = &e;
  return best ? best->ap : nullptr;
}

// Attaches each station radio to the transmitter radioPick chooses and carries out what a change
// brings: capture records, forgotten ARP and DNS entries, new or cleared addresses. Routes and the
// change hook are touched once at the end, and only if an attachment changed.
void recalcRadio() {
  // Joining starts DHCP and 802.1X, which may ask for a recalculation while
  // this one runs: it is done once more at the end instead.
  static thread_local int depth = 0;
  static thread_local bool again = false;
  if (depth) {
    again = true;
    return;
  }
  ++depth;
  bool changed = false;
  do {
    again = false;
    // Built inside the loop, so a repeated round sees the transmitters as they are by then.
    auto wifi = transmitters("wifi", nullptr);
    auto cell = transmitters("cell", nullptr);
    // 802.1X states of transmitters that went off are forgotten.
    for (auto& p : W.devs)
      if (isTransmitter(*p) && !p->eap.empty() && !powered(*p)) p->eap.clear();
    auto devs = W.devs;  // DHCP starts raise notifications: keep the list steady
    for (auto& p : devs) {
      Device& d = *p;
      if (d.dead) continue;
      for (size_t i = 0; i < d.cfg.ifs.items.size(); ++i) {
        auto name = d.cfg.ifs.items[i].first;
        const InterfaceConfig& ic0 = d.cfg.ifs.items[i].second;
        // Transmitters do not join other transmitters, so their further radio interfaces are
        // passed over.
        if (!isStationRadio(name, ic0) || isTransmitter(d)) continue;
        bool isWifi = *ic0.radio == "wifi";
        Device* pick = nullptr;
        std::string tech;
        // With the radio off pick stays null, which the steps below treat as leaving the current
        // transmitter.
        if (radioOn(d, name)) {
          // The transmitters seen from here, without this device itself.
          auto scan = scanWith(d, &d, name, isWifi ? wifi : std::vector<Tx>{}, isWifi ? std::vector<Tx>{} : cell);
          pick = radioPick(d.cfg.ifs.items[i].second, scan);
          if (pick == &d) pick = nullptr;
          for (auto& e : scan)
            if (e.ap == pick) {
              tech = e.tech;
              break;
            }
        }
        // Refreshed even if the transmitter stays the same, because its technologies or the
        // station's mode may have changed. radioXmit times the hop by it.
        if (!isWifi) {
          if (pick) d.rat[name] = tech;
          else d.rat.erase(name);
        }
        // cur is 0 without an entry and -1 after radioMark. next is 0 or a device id, so -1 counts
        // as a change and forces a new join even to the same transmitter.
        int cur = 0;
        if (auto it = d.assoc.find(name); it != d.assoc.end()) cur = it->second;
        int next = pick ? pick->id : 0;
        if (cur == next) continue;
        // After radioMark old is null, so no leaving frame is recorded and releaseLease has
        // nothing to do.
        Device* old = cur > 0 ? dev(cur) : nullptr;
        // Written before the steps below, because radioXmit finds the station's transmitter
        // through assoc and could not send DHCP messages without it.
        if (next) d.assoc[name] = next;
        else d.assoc.erase(name);
        changed = true;
        assocChanged(d);
        InterfaceConfig* ic = d.ifc(name);
        if (!ic) continue;
        if (isWifi) {
          // Moving to another access point is recorded as a disassociation, losing the network
          // altogether as a deauthentication. An old access point that is off gets neither.
          if (old && !old->dead && powered(*old))
            mgmtFrames(d, name, *old, {{pick ? MgmtKind::disassoc : MgmtKind::deauth, true}});
          if (pick) mgmtFrames(d, name, *pick, joinSeq(*pick));
          // An interface that dhcpWants turns down keeps its address while it roams. For the
          // others a new attachment starts DHCP over, and a lost one clears the address.
          if (dhcpWants(d, name)) {
            if (pick && powered(d)) dhcpStart(d, name);
            else if (!pick) {
              clearAddr(*ic);
              d.dhw.erase(name);
            }
          }
        } else {
          // The old antenna gets its address back before the new one is asked for a lease.
          releaseLease(old, d, name);
          if (pick) cellAttach(d, name, *pick);
          else clearAddr(*ic);
        }
      }
    }
  } while (again);
  --depth;
  if (changed) {
    // Entries held in mac may point to stations that have since moved, so they go before the
    // routes are marked stale and listeners are told.
    for (auto& p : W.devs)
      if (isTransmitter(*p)) p->mac.clear();
    routesStale();
    hook("change");
  }
}

// Writes -1 instead of erasing, so that the next recalcRadio sees a difference and joins anew even
// if the choice is the same. A transmitter drops its leases and breaks the attachment of each of
// its stations, while a station breaks its own.
void radioMark(Device& d) {
  if (isTransmitter(d)) {
    d.leases.clear();
    for (auto& s : stations(d)) s.dev->assoc[s.ifn] = -1;
  } else {
    for (auto& [ifn, id] : d.assoc)
      if (id > 0) id = -1;
  }
}

void radioKick(Device& d) {
  radioMark(d);
  recalcRadio();
}

// Uses the formula of the scans. 0 means not attached; an attached station gets at least
// kSigFloor, even if it has moved out of range since the last recalculation.
double assocSig(const Device& d, std::string_view ifn) {
  Device* t = assocOf(d, ifn);
  if (!t) return 0;
  double range = radioRange(*t);
  double dist = std::hypot(d.x - t->x, d.y - t->y);
  return range > 0 ? std::max(kSigFloor, 1 - dist / range) : kSigFloor;
}

// WiFi has three steps, with limits at 0.25 and 0.55; mobile radios use the four bars of sigBars.
int sigSteps(bool wifi, double sig) {
  if (wifi) return sig >= 0.55 ? 3 : sig >= 0.25 ? 2 : 1;
  return sigBars(sig);
}

// Quarters rounded up: 0.3 gives ceil(1.2) = 2 bars. The clamp keeps one bar at signal 0.
int sigBars(double sig) { return std::clamp(int(std::ceil(sig * 4)), 1, 4); }

int sigDbm(bool wifi, double sig) {
  return int(base::jsRound(wifi ? -30 - 62 * (1 - sig) : -70 - 50 * (1 - sig)));
}

// Searches assoc of all devices, so there is no second list to keep in step. A device with two
// radios on tx appears twice, and radios marked -1 are not found.
std::vector<StationRef> stations(const Device& tx) {
  std::vector<StationRef> out;
  for (auto& p : W.devs) {
    if (p->dead || p.get() == &tx) continue;
    for (auto& [ifn, id] : p->assoc)
      if (id == tx.id) out.push_back({p.get(), ifn});
  }
  return out;
}

// ---- access points ----

std::vector<ApNet> apNets(const Device& ap) {
  // The main network has to come first, as scanWifi and staVid fall back to entry 0. A gateway
  // offers only that one, without a VLAN. The list is empty only if the WiFi settings are missing.
  std::vector<ApNet> out;
  if (!ap.cfg.wifi) return out;
  const WifiCfg& w = *ap.cfg.wifi;
  bool gateway = !ap.typ().gw.empty();
  out.push_back({w.ssid, w.sec, w.pass, gateway ? std::nullopt : w.vlan});
  if (!gateway && w.nets)
    for (auto& n : *w.nets) out.push_back({n.ssid, n.sec, n.pass, n.vlan});
  return out;
}

// One VLAN on the main network or one extra network is enough; apSync then turns the ports into
// trunks. Gateways are excluded.
bool apMulti(const Device& ap) {
  if (ap.typ().radio != "wifi" || !ap.typ().gw.empty() || !ap.cfg.wifi) return false;
  return ap.cfg.wifi->vlan || (ap.cfg.wifi->nets && !ap.cfg.wifi->nets->empty());
}

int apMax(const Device& ap) { return ap.typ().gw == "home" ? 1 : kApMaxDefault; }

// Finds the VLAN by matching the station's configured SSID against apNets; an unmatched name takes
// that of the first network. A null or unattached station, or a network without a VLAN, gives 1.
// radioXmit uses this to keep a frame within its VLAN.
int staVid(const Device& ap, const Device* sta) {
  if (!sta) return 1;
  for (auto& [ifn, id] : sta->assoc) {
    if (id != ap.id) continue;
    const InterfaceConfig* ic = sta->cfg.ifs.find(ifn);
    if (!ic) continue;
    auto nets = apNets(ap);
    for (auto& n : nets)
      if (n.ssid == ic->ssid.value_or("")) return n.vlan.value_or(1);
    return nets.empty() ? 1 : nets[0].vlan.value_or(1);
  }
  return 1;
}

// Turns eth0 and radio into trunk ports while apMulti holds and back into access ports when it no
// longer does, both with pvid 1. The networks' VLANs are ensured first; those ensured earlier are
// not removed here.
void apSync(Device& ap) {
  if (ap.typ().radio != "wifi" || ap.kind != "switch") return;
  bool multi = apMulti(ap);
  if (multi)
    for (auto& n : apNets(ap))
      if (n.vlan) vlanEnsure(ap.cfg, *n.vlan);
  for (const char* p : {"eth0", "radio"}) {
    InterfaceConfig* pc = ap.ifc(p);
    if (!pc) continue;
    pc->mode = multi ? "trunk" : "access";
    pc->pvid = 1;
    pc->allowed = VlanSet{true, {}};
  }
}

// Puts the management address on Vlan1, a source mgmtSrc can use towards the authentication
// server. An empty ip removes interface and gateway together and ignores len and gw.
void apMgmt(Device& ap, Ip ip, int len, Ip gw) {
  if (!ip) {
    ap.cfg.ifs.erase("Vlan1");
    ap.cfg.mgw.reset();
    return;
  }
  vlanEnsure(ap.cfg, 1);
  InterfaceConfig& v = ap.cfg.ifs["Vlan1"];
  v.up = true;
  v.svi = 1;
  v.ip = ip;
  v.len = len;
  ap.cfg.mgw = gw;
}

const char* secName(std::string_view sec) {
  if (sec == "open") return "aperta";
  if (sec == "wpa") return "WPA (TKIP)";
  if (sec == "wpa2e") return "WPA2 Enterprise";
  return "WPA2";
}

// ---- mobile data ----

std::string techLabel(const std::vector<std::string>& techs) {
  // The slash form is the one cellTechs compares with and splits again: 4G and 3G give "4G/3G".
  std::string s;
  for (auto& t : techs) s += (s.empty() ? "" : "/") + t;
  return s;
}

// The techs list counts only while its label equals the tech text; otherwise the text is split and
// wins. The result follows CTECH order, without unknown names or repeats, and falls back to the
// first of CTECH rather than being empty.
std::vector<std::string> cellTechs(const Device& ant) {
  std::vector<std::string> raw;
  if (ant.cfg.cell) {
    const CellCfg& c = *ant.cfg.cell;
    if (c.techs && techLabel(*c.techs) == c.tech) raw = *c.techs;
    else {
      size_t at = 0;
      // For "4G/3G" at goes 0, 3, 6: the last step passes the size of 5 and ends the loop. An
      // empty text yields one empty piece, which the CTECH filter drops.
      while (at <= c.tech.size()) {
        size_t sl = c.tech.find('/', at);
        if (sl == std::string::npos) sl = c.tech.size();
        raw.push_back(c.tech.substr(at, sl - at));
        at = sl + 1;
      }
    }
  }
  std::vector<std::string> out;
  for (auto t : CTECH)
    if (std::find(raw.begin(), raw.end(), t) != raw.end()) out.emplace_back(t);
  if (out.empty()) out.emplace_back(CTECH[0]);
  return out;
}

std::vector<std::string> techCap(const Device&) {
  // Real models do not narrow the list yet: every station knows all five.
  return std::vector<std::string>(std::begin(CTECH), std::end(CTECH));
}

// Empty for a radio without an entry, which rslow treats as normal speed.
std::string ratOf(const Device& d, const std::string& ifn) {
  auto it = d.rat.find(ifn);
  return it == d.rat.end() ? std::string() : it->second;
}

// Mode "3G" also accepts H+, as its label "3G e H+" says; the other named modes accept only
// themselves.
bool modeOk(std::string_view mode, std::string_view tech) {
  if (mode.empty() || mode == "auto") return true;
  return mode == tech || (mode == "3G" && tech == "H+");
}

// Null for anything else, "auto" included, so callers have to test it: scanCell then shows the raw
// mode text.
const char* modeName(std::string_view mode) {
  if (mode == "5G") return "5G";
  if (mode == "4G") return "4G";
  if (mode == "3G") return "3G e H+";
  if (mode == "E") return "2G (E)";
  return nullptr;
}

// Gives the station an address from the antenna's pool, kept under its MAC in ant.leases. A MAC
// with a lease gets the same address again; a new one gets the first free address, skipping the
// gateway. With no pool, no MAC or no free address, the interface is left without one.
void cellAttach(Device& sta, const std::string& ifn, Device& ant) {
  InterfaceConfig* ic = sta.ifc(ifn);
  if (!ic) return;
  clearAddr(*ic);
  if (!ant.cfg.cell || !ant.cfg.cell->start) return;
  const CellCfg& c = *ant.cfg.cell;
  const Mac* mac = sta.macs.find(ifn);
  if (!mac) return;
  Ip got;
  if (auto it = ant.leases.find(*mac); it != ant.leases.end()) got = it->second;
  for (int i = 0; !got && i < c.count; ++i) {
    uint64_t a = uint64_t(*c.start) + uint64_t(i);
    if (a > 0xffffffffu) break;
    uint32_t ip = uint32_t(a);
    if (c.gw == ip) continue;
    bool taken = std::any_of(ant.leases.begin(), ant.leases.end(), [&](auto& kv) { return kv.second == ip; });
    if (!taken) got = ip;
  }
  if (!got) return;
  ant.leases[*mac] = *got;
  ic->ip = got;
  ic->len = c.len;
  ic->gw = c.gw;
  ic->dns = c.dns;
}

// ---- the air ----

std::optional<MgmtFrame> mgmtFrame(const CaptureRecord& rec) {
  // Rebuilds the frame from the ids in the record and the devices as they are now. A device or
  // port that is gone leaves a default MAC, and a record without a known frame type gives nothing.
  if (!rec.mgmt) return std::nullopt;
  auto kind = byKey<MgmtKind>(kMgmtKinds, *rec.mgmt);
  if (!kind) return std::nullopt;
  MgmtFrame m;
  m.kind = *kind;
  auto macOf = [](std::optional<int> id, const std::string& port) {
    Device* d = id ? dev(*id) : nullptr;
    const Mac* x = d ? d->macs.find(port) : nullptr;
    return x ? *x : Mac{};
  };
  m.src = macOf(rec.a, rec.ap);
  m.dst = macOf(rec.b, rec.bp.value_or(""));
  if (Device* ap = rec.radio ? dev(*rec.radio) : nullptr; ap && ap->cfg.wifi) m.ssid = ap->cfg.wifi->ssid;
  return m;
}

// Loss grows with the square of the distance, from 0.5 to 3 percent for WiFi and from 1 to 4 for
// mobile. Halfway, WiFi gives 0.5 + 2.5 × 0.25 = 1.125, rounded to 1.13. A range of 0 counts as
// the edge.
double radioLossPct(bool wifi, double dist, double range) {
  double k = range > 0 ? std::min(1.0, dist / range) : 1;
  double pct = wifi ? 0.5 + 2.5 * k * k : 1 + 3 * k * k;
  return base::jsRound(pct * 100) / 100;
}

namespace {

// Ends one hop begun by radioXmit. The flight leaves W.flights whatever happens next; then the
// link is checked again, simulated loss applied and the frame handed to the receiver. An id no
// longer in the list means there is nothing to deliver.
void radioLand(int64_t flightId, int toId, std::string toPort, int fromId, int txId) {
  size_t i = 0;
  while (i < W.flights.size() && W.flights[i].id != flightId) ++i;
  if (i == W.flights.size()) return;
  Frame copy = std::move(W.flights[i].fr);
  if (i == 0) W.flights.pop_front(false);
  else W.flights.erase(i);

  Device* s = dev(fromId);
  Device* r = dev(toId);
  Device* tx = dev(txId);
  if (!s || !r || !tx || s->dead || r->dead) return;
  // The station's radio: the landing port, or the one it sent from (the
  // radio attached to this transmitter).
  Device* sta = s == tx ? r : s;
  std::string ifn = s == tx ? toPort : std::string();
  if (ifn.empty())
    for (auto& [n, id] : sta->assoc)
      if (id == tx->id) ifn = n;
  // The station may have switched off or changed transmitter while the frame was in flight. Such a
  // frame disappears without a log entry, unlike one lost to the simulated loss below.
  if (ifn.empty() || !radioUp(*tx, "radio") || !radioUp(*sta, ifn) || assocOf(*sta, ifn) != tx) return;
  if (lossOn()) {
    double pct = radioLossPct(tx->typ().radio == "wifi", std::hypot(sta->x - tx->x, sta->y - tx->y), radioRange(*tx));
    if (lossHit(pct)) {
      W.lost = W.lost.value_or(0) + 1;
      std::string p = base::jsNum(pct);
      std::replace(p.begin(), p.end(), '.', ',');
      logEv(r, s, copy, "drop", "perso via radio (perdita simulata: " + p + " %, stima che cresce con la distanza)");
      return;
    }
  }
  // capNo belongs to the capture record of the hop just finished, so it is cleared before the
  // frame goes on.
  copy.capNo = 0;
  copy.hops = copy.hops.value_or(0) + 1;
  receive(*r, toPort, copy, s);
}

}  // namespace

// Sends a frame as one capture record and one flight per receiver, each landing through radioLand.
// False means nothing was sent: the radio is down, too many flights are under way or there is no
// receiver.
bool radioXmit(Device& d, const std::string& port, const Frame& fr) {
  if (!radioUp(d, port) || W.flights.size() > kMaxFlights) return false;
  struct Target {
    Device* dev;
    std::string port;
    std::string staIf;
    Device* sta;
  };
  std::vector<Target> targets;
  Device* tx = nullptr;
  if (port == "radio" && isTransmitter(d)) {
    tx = &d;
    auto all = stations(d);
    // some collects the stations that may hear the frame, leaving out its sender and, if wv is
    // set, other VLANs. owners holds those with the destination MAC: if there are any, only they
    // get it, so broadcasts and unknown addresses go to all of some.
    std::vector<Target> some, owners;
    for (auto& s : all) {
      const Mac* m = s.dev->macs.find(s.ifn);
      if (m && *m == fr.src) continue;  // not back to the sender
      if (fr.wv && staVid(d, s.dev) != *fr.wv) continue;
      Target t{s.dev, s.ifn, s.ifn, s.dev};
      if (m && *m == fr.dst) owners.push_back(t);
      some.push_back(std::move(t));
    }
    targets = owners.empty() ? std::move(some) : std::move(owners);
  } else {
    // A station's frame goes to its transmitter, whatever address it carries.
    tx = assocOf(d, port);
    if (!tx) return false;
    targets.push_back({tx, "radio", port, &d});
  }
  if (targets.empty()) return false;

  int size = frameSize(fr);
  // Counted once per transmission, however many stations receive it.
  d.io.tx += size;
  CaptureRecord rec;
  rec.media = tx->typ().radio == "cell" ? "cell" : "wifi";
  rec.radio = tx->id;
  rec.a = d.id;
  rec.ap = port;
  // With several receivers b and bp stay unset, since the one record stands for all of them.
  if (targets.size() == 1) {
    rec.b = targets[0].dev->id;
    rec.bp = targets[0].port;
  }
  rec.fr = fr;
  rec.fr->capNo = 0;
  int64_t capNo = capPush(std::move(rec)).no;

  for (auto& t : targets) {
    // The station's technology sets the time in both directions: with "E" a hop lasts three times
    // HOP.
    double hop = base::jsRound(HOP * rslow(ratOf(*t.sta, t.staIf)));
    Flight& f = W.flights.emplace_back();
    f.id = ++W.seq;
    f.link.reset();
    f.radio = true;
    f.from = d.id;
    f.to = t.dev->id;
    f.fr = fr;
    f.fr.capNo = capNo;
    f.t0 = W.t;
    f.t1 = W.t + hop;
    // The timer gets ids and not pointers, as the flight or a device may be gone when it fires;
    // radioLand looks them up again.
    int64_t id = f.id;
    int to = t.dev->id, from = d.id, txId = tx->id;
    std::string tp = t.port;
    after(hop, [id, to, tp, from, txId] { radioLand(id, to, tp, from, txId); }, true);
  }
  return true;
}

// ---- 802.1X ----

std::string tag32(std::string_view text) {
  uint32_t h = 2166136261u;  // FNV-1a
  // unsigned char keeps bytes above 127 from turning negative, and the multiplication wraps modulo
  // 2^32 as FNV-1a requires.
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return fmt::format("{:08x}", h);
}

namespace {

// Mixing in the id ties the tag to one exchange. serverRx recomputes it to compare both the shared
// secret and the user's password.
std::string authTag(std::string_view secret, int id) { return tag32(std::string(secret) + "|" + std::to_string(id)); }

// Also null when the server's address is unset, so callers can dereference ip without a test.
const RadRef* radOf(const Device& ap) {
  if (!ap.cfg.wifi || !ap.cfg.wifi->rad || !ap.cfg.wifi->rad->ip) return nullptr;
  return &*ap.cfg.wifi->rad;
}

void radSend(Device& from, uint32_t src, uint32_t dst, int sport, int dport, RadiusMsg m) {
  originate(from, udpPacket(src, dst, from.ttl, sport, dport, std::move(m)));
}

// Spreads the ids over ports 32768 to 52767. Ids 1 and 20001 share port 32769, but apRx matches
// answers by message id and not by port.
int staPort(int id) { return 32768 + id % 20000; }

Device* stationById(int id) {
  Device* s = dev(id);
  return s && !s->dead ? s : nullptr;
}

void radLog(Device& srv, const RadiusMsg& m, bool ok, std::string why) {
  RaddCfg& r = *srv.cfg.radd;
  r.log.push_back(RadLog{std::floor(W.t / 100.0 + 0.5) / 10.0, m.nas, m.sta, m.user, ok, std::move(why), {}});
  if (r.log.size() > kRadLogMax) r.log.erase(r.log.begin(), r.log.end() - kRadLogMax);
  hook("change");
}

// The server's half of the exchange: an identity is answered with the certificate as a challenge,
// a password with accept or reject. A wrong shared secret or a refused certificate is only logged;
// in the first case the access point's timer in eapStart ends the exchange.
void serverRx(Device& srv, const IpPacket& pkt, const RadiusMsg& m) {
  const RaddCfg& r = *srv.cfg.radd;
  if (m.auth != authTag(r.secret, m.id)) return radLog(srv, m, false, std::string(kRadBadSecret));
  RadiusMsg a;
  a.id = m.id;
  a.nas = m.nas;
  a.sta = m.sta;
  a.user = m.user;
  a.auth = m.auth;
  // Goes back to the port the request came from, with source and destination swapped.
  auto answer = [&](RadiusMsg msg) { radSend(srv, pkt.dst, pkt.src, kRadPort, pkt.udp->sport, std::move(msg)); };
  if (m.eap == RadEap::identity) {
    const Json* cert = certOf(srv);
    if (!cert) {
      radLog(srv, m, false, "manca un certificato firmato da un'autorità");
      a.code = RadCode::reject;
      a.msg = "il server di autenticazione non ha un certificato firmato da un'autorità";
      return answer(std::move(a));
    }
    // Logged with ok false because nobody is admitted yet; only the password step logs true.
    radLog(srv, m, false, "identità ricevuta: certificato inviato");
    a.code = RadCode::challenge;
    a.cert = *cert;
    return answer(std::move(a));
  }
  if (m.eap == RadEap::rifiuto) return radLog(srv, m, false, "il terminale non si fida del certificato");
  if (m.eap != RadEap::password) return;
  auto u = std::find_if(r.users.begin(), r.users.end(), [&](const RadUser& x) { return x.user == m.user; });
  // The password is compared as a tag over the exchange id. An unknown user and a wrong password
  // get the same reply.
  if (u == r.users.end() || m.proof != authTag(u->pass, m.id)) {
    radLog(srv, m, false, "credenziali errate");
    a.code = RadCode::reject;
    a.msg = "nome utente o password non validi";
    return answer(std::move(a));
  }
  radLog(srv, m, true, "accesso consentito");
  a.code = RadCode::accept;
  return answer(std::move(a));
}

// The access point's half, acting for the station. Messages are matched by id and only while the
// exchange is pending, so an answer that comes after eapEnd is ignored.
void apRx(Device& ap, const IpPacket& pkt, const RadiusMsg& m) {
  auto it = std::find_if(ap.eap.begin(), ap.eap.end(), [&](auto& kv) { return kv.second.id == m.id; });
  if (it == ap.eap.end() || it->second.state != "pend") return;
  int staId = it->first;
  EapState& st = it->second;
  if (m.code == RadCode::accept) return eapEnd(ap, staId, true, "");
  if (m.code == RadCode::reject)
    return eapEnd(ap, staId, false, m.msg.empty() ? "accesso rifiutato dal server di autenticazione" : m.msg);
  if (m.code != RadCode::challenge) return;
  Device* sta = stationById(staId);
  const RadRef* rad = radOf(ap);
  if (!sta || !rad) return;
  RadiusMsg q;
  q.id = m.id;
  q.nas = ap.cfg.hostname;
  q.sta = sta->cfg.hostname;
  q.user = base::jsLower(st.user);
  q.auth = authTag(rad->secret, m.id);
  auto ck = certCheck(*sta, m.cert.is_null() ? nullptr : &m.cert);
  // The certificate is judged by the station's own trust block. If it fails, the server is told
  // with a rifiuto message and the password proof is not sent.
  if (!ck.trust) {
    q.eap = RadEap::rifiuto;
    radSend(ap, pkt.dst, pkt.src, pkt.udp->dport, kRadPort, std::move(q));
    return eapEnd(ap, staId, false, "certificato del server di autenticazione non verificabile: " + ck.why);
  }
  q.eap = RadEap::password;
  // Uses the password eapStart saved. If the configuration has changed since, the key differs and
  // the next scan begins a new exchange.
  q.proof = authTag(st.pass, m.id);
  radSend(ap, pkt.dst, pkt.src, pkt.udp->dport, kRadPort, std::move(q));
}

}  // namespace

namespace {

// Where the 802.1X exchange of a station with an access point stands. No
// reason means a new exchange has to start, keyed `key`, after `prev`.
struct EapLook {
  // Unset asks for a new exchange, an empty text means admitted, and anything else is the obstacle
  // to show.
  std::optional<std::string> why;
  std::string key, prev;
};

EapLook because(std::string why) {
  EapLook l;
  l.why = std::move(why);
  return l;
}

// Shared by eapWhy and eapSee, and changes nothing. Obstacles in the configuration come first,
// then the stored state of this station, and last the access point's power.
EapLook eapLook(const Device& sta, const std::string& ifn, const Device& ap) {
  const RadRef* rad = radOf(ap);
  if (!rad) return because("l'access point non ha un server di autenticazione");
  if (!mgmtSrc(ap, *rad->ip)) {
    if (!ap.typ().gw.empty())
      return because("l'access point non ha una rotta verso il server di autenticazione " + I(rad->ip));
    return because("l'access point non ha un indirizzo IP di gestione (o un gateway) con cui raggiungere il server di "
                   "autenticazione");
  }
  const InterfaceConfig* ic = sta.cfg.ifs.find(ifn);
  std::string user = ic && ic->user ? *ic->user : std::string();
  std::string pass = ic ? ic->pass.value_or("") : std::string();
  EapLook l;
  // The inputs of the exchange form the key, so a changed credential, authority, server, secret or
  // network name makes a stored result no longer count.
  l.key = user + "\n" + pass + "\n" + trustFps(sta) + "\n" + I(rad->ip) + "\n" + rad->secret + "\n" +
          (ic ? ic->ssid.value_or("") : std::string());
  if (auto it = ap.eap.find(sta.id); it != ap.eap.end() && it->second.key == l.key) {
    const EapState& st = it->second;
    if (st.state == "ok") return because("");
    // A retry keeps showing the earlier failure until its own result arrives, so the reason stays
    // steady.
    if (st.state == "pend") return because(st.last.empty() ? std::string(kEapPending) : st.last);
    // A refusal stands for kEapRetry; a later look asks for a new exchange and carries the old
    // reason along in prev.
    if (W.t - st.t < kEapRetry) return because(st.why);
    l.prev = st.last;
  }
  if (!powered(ap)) l.why = "access point spento";
  return l;
}

}  // namespace

// Called during a scan, and may write ap.eap and send a packet. After starting an exchange it
// still returns a reason, so the entry is not ok until eapEnd has caused another scan.
std::string eapWhy(Device& sta, const std::string& ifn, Device& ap) {
  EapLook l = eapLook(sta, ifn, ap);
  if (l.why) return *l.why;
  eapStart(sta, ifn, ap, l.key, l.prev);
  return l.prev.empty() ? std::string(kEapPending) : l.prev;
}

std::string eapSee(const Device& sta, const std::string& ifn, const Device& ap) {
  EapLook l = eapLook(sta, ifn, ap);
  if (l.why) return *l.why;
  return l.prev.empty() ? std::string(kEapPending) : l.prev;
}

void eapStart(Device& sta, const std::string& ifn, Device& ap, const std::string& key, const std::string& prev) {
  const RadRef* rad = radOf(ap);
  if (!rad) return;
  const InterfaceConfig* ic = sta.cfg.ifs.find(ifn);
  EapState st;
  st.key = key;
  st.last = prev;
  st.state = "pend";
  st.t = W.t;
  st.id = W.nextId++;
  st.user = ic && ic->user ? *ic->user : std::string();
  st.pass = ic ? ic->pass.value_or("") : std::string();
  // Stored before anything is sent, so that the answer finds its exchange. It replaces an earlier
  // one of the same station, whose answers and timer no longer fit the new id.
  ap.eap[sta.id] = st;
  Ip src = mgmtSrc(ap, *rad->ip);
  RadiusMsg m;
  m.code = RadCode::request;
  m.id = st.id;
  m.nas = ap.cfg.hostname;
  m.sta = sta.cfg.hostname;
  m.user = base::jsLower(st.user);
  m.auth = authTag(rad->secret, st.id);
  m.eap = RadEap::identity;
  uint32_t server = *rad->ip;
  if (src) radSend(ap, *src, server, staPort(st.id), kRadPort, std::move(m));
  auto ap0 = devPtr(ap.id);
  int staId = sta.id, id = st.id;
  after(kRadWait, [ap0, staId, id, server] {
    if (!ap0 || ap0->dead) return;
    auto it = ap0->eap.find(staId);
    // Comparing id and state keeps this timer from ending a newer exchange or one already
    // answered.
    if (it == ap0->eap.end() || it->second.id != id || it->second.state != "pend") return;
    eapEnd(*ap0, staId, false, "il server di autenticazione " + I(server) + " non risponde all'access point");
  });
}

// Does nothing if eapForget has removed the state in the meantime. The reason is also kept in last
// on failure, for eapLook to show during the next attempt.
void eapEnd(Device& ap, int staId, bool ok, const std::string& why) {
  auto it = ap.eap.find(staId);
  if (it == ap.eap.end()) return;
  EapState& st = it->second;
  st.state = ok ? "ok" : "no";
  st.t = W.t;
  st.why = why;
  if (!ok) st.last = why;
  hook("change");
  // Left to a timer instead of running inside the packet handler. The scan it causes finds the new
  // state and attaches the station or shows the refusal.
  after(1, [] { recalcRadio(); });
}

// The destination port decides the role: kRadPort is for a server with radd switched on, and other
// ports carry answers to an access point. The return keeps requests away from apRx.
void radRx(Device& d, const std::string&, const PktPtr& pkt) {
  if (!pkt->udp) return;
  const RadiusMsg* m = pkt->udp->radius();
  if (!m) return;
  if (pkt->udp->dport == kRadPort) {
    if (d.cfg.radd && d.cfg.radd->on && m->code == RadCode::request) serverRx(d, *pkt, *m);
    return;
  }
  if (isTransmitter(d)) apRx(d, *pkt, *m);
}

// A staId of 0 clears the states of all stations, another value just that station's, on every
// device. The next recalculation can then begin afresh.
void eapForget(int staId) {
  for (auto& p : W.devs) {
    if (staId) p->eap.erase(staId);
    else p->eap.clear();
  }
}

// A self-signed certificate, or one without caFp, gives null, and serverRx then rejects at the
// identity step. The pointer leads into the server's configuration and lasts only as long as that
// entry.
const Json* certOf(const Device& server) {
  const Json* tls = server.cfg.block("tls");
  if (!tls || !tls->is_object() || !tls->contains("cert")) return nullptr;
  const Json& c = (*tls)["cert"];
  if (!c.is_object() || c.value("self", false) || !c.contains("caFp")) return nullptr;
  return &c;
}

// Tags caFp, cn, the alt names and the serial, in that order. certCheck recomputes it against the
// stored sig, so the order and separators must not change. Absent or mistyped entries count as
// empty.
std::string certSig(const Json& cert) {
  auto str = [&](const char* k) { return cert.contains(k) && cert[k].is_string() ? cert[k].get<std::string>() : std::string(); };
  std::string alt;
  if (cert.contains("alt") && cert["alt"].is_array())
    for (auto& a : cert["alt"])
      if (a.is_string()) alt += (alt.empty() ? "" : ",") + a.get<std::string>();
  std::string serial = cert.contains("serial") && cert["serial"].is_number() ? base::jsNum(cert["serial"].get<double>()) : "";
  return tag32(str("caFp") + "|" + str("cn") + "|" + alt + "|" + serial);
}

// Tests in order that there is a certificate, that it is not self-signed, that its authority is in
// the device's trust block and that the signature fits the content. The first failure supplies the
// reason.
CertCheck certCheck(const Device& d, const Json* cert) {
  if (!cert || !cert->is_object()) return {false, "nessun certificato"};
  if (cert->value("self", false)) return {false, "autofirmato: nessuno garantisce per lui"};
  std::string issuer = cert->contains("issuer") && (*cert)["issuer"].is_string() ? (*cert)["issuer"].get<std::string>() : "";
  std::string caFp = cert->contains("caFp") && (*cert)["caFp"].is_string() ? (*cert)["caFp"].get<std::string>() : "";
  bool known = false;
  // An entry without fp reads as an empty text, so an empty caFp is kept from matching it.
  if (const Json* t = d.cfg.block("trust"); t && t->is_array())
    for (auto& e : *t)
      if (e.is_object() && e.value("fp", std::string()) == caFp && !caFp.empty()) known = true;
  if (!known) return {false, "firmato da «" + issuer + "», che questo dispositivo non conosce"};
  std::string sig = cert->contains("sig") && (*cert)["sig"].is_string() ? (*cert)["sig"].get<std::string>() : "";
  if (sig != certSig(*cert)) return {false, "la firma non corrisponde al contenuto: certificato alterato"};
  return {true, "firmato da «" + issuer + "», autorità installata su questo dispositivo"};
}

}  // namespace velicora::engine
