/*
 * Reports and edits the radio settings of devices: WiFi and mobile transmitters, the station
 * radios that attach to them, and the WiFi user list of a server. The reading operations build
 * JSON from the configuration and from the engine's current attachments. The form operations
 * change a copy of the configuration, refuse at the first bad field, and store the copy only after
 * the last check, so a refused form leaves the device as it was. After storing, they notify the
 * engine, and messages that mention attachments are composed last.
 */
#include "api/radio_ops.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "api/world_ops.hpp"
#include "base/num.hpp"
#include "base/utf16.hpp"
#include "cli/util.hpp"
#include "engine/dhcp.hpp"
#include "engine/radio.hpp"
#include "engine/world.hpp"

namespace velicora::api {

using namespace velicora::engine;

namespace {

// A missing field and a blank one both come back as "", so callers that must tell them apart test
// `req.contains` first. Password and secret fields are read with `optStr` instead, which keeps
// their outer spaces.
std::string field(const Json& req, const char* key) { return cli::trim(optStr(req, key).value_or("")); }

// An empty text is "no address"; a bad one refuses with `why`.
Ip addrOr(const std::string& text, const char* why) {
  if (text.empty()) return std::nullopt;
  auto ip = ip2int(text);
  if (!ip) throw Refusal(why);
  return ip;
}

const char* kMgmtBad = "Indirizzo di gestione, maschera o gateway non validi. Esempio: 192.168.1.2 e 255.255.255.0";
const char* kGwDnsBad = "Gateway o DNS non validi.";

// Checks the device type and the presence of the settings together, so that callers can
// dereference `d.cfg.wifi` without another test.
Device& wifiTx(const Json& req) {
  Device& d = deviceArg(req);
  if (d.typ().radio != "wifi" || !d.cfg.wifi) throw Refusal(d.cfg.hostname + " non trasmette una rete WiFi");
  return d;
}

Device& cellTx(const Json& req) {
  Device& d = deviceArg(req);
  if (d.typ().radio != "cell" || !d.cfg.cell) throw Refusal(d.cfg.hostname + " non è un'antenna della rete mobile");
  return d;
}

// The station radio of that kind: the one named, else the first.
std::string staIf(const Device& d, const Json& req, std::string_view kind) {
  // A named interface must also be of the right kind, otherwise the search falls through to the
  // refusal. The name returned is therefore a key of `d.cfg.ifs`, and the forms rely on this when
  // they dereference `find(ifn)`. The entry called "radio" is passed over because that name stands
  // for a transmitter's own radio.
  auto named = optStr(req, "ifn");
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.radio && *ic.radio == kind && name != "radio" && (!named || *named == name)) return name;
  throw Refusal(d.cfg.hostname + (kind == "wifi" ? " non ha una scheda WiFi" : " non ha la rete dati mobile"));
}

Json entryJson(const Device& d, const std::string& ifn, const ScanEntry& e) {
  // An empty `tech` is what marks a scan entry as WiFi; it selects the scale for `steps` and `dbm`
  // and decides whether `sec` or `tech` is sent.
  bool wifi = e.tech.empty();
  Json j{{"ap", e.ap->id},
         {"apName", e.ap->cfg.hostname},
         {"dist", base::jsRound(e.dist)},
         {"sig", e.sig},
         {"pct", int(base::jsRound(e.sig * 100))},
         {"bars", sigBars(e.sig)},
         {"steps", sigSteps(wifi, e.sig)},
         {"dbm", sigDbm(wifi, e.sig)},
         {"name", e.name},
         {"match", e.match},
         {"ok", e.ok},
         {"why", e.why}};
  if (wifi) {
    j["sec"] = e.sec;
    j["secName"] = secName(e.sec);
  } else {
    j["tech"] = e.tech;
  }
  j["vlan"] = e.vlan ? Json(*e.vlan) : Json();
  // One access point can offer several networks, so for WiFi the attachment alone does not
  // identify the current entry: the SSID must match as well. For a mobile cell the transmitter is
  // enough.
  j["cur"] = assocOf(d, ifn) == e.ap && (wifi ? d.cfg.ifs.find(ifn)->ssid.value_or("") == e.name : true);
  return j;
}

struct StaSig {
  bool found = false;
  double sig = 0;
  std::string tech;
};
// The signal of the transmitter a radio is attached to.
StaSig attachedSig(const Device& d, const std::string& ifn) {
  // An unattached radio gives the defaults, signal 0 and an empty `tech`, so callers can read the
  // result without a test.
  if (!assocOf(d, ifn)) return {};
  return {true, assocSig(d, ifn), ratOf(d, ifn)};
}

Json radiosJson(const Device& d) {
  Json list = Json::array();
  for (auto& [name, ic] : d.cfg.ifs) {
    if (!ic.radio || name == "radio") continue;
    bool wifi = *ic.radio == "wifi";
    Json r{{"ifn", name}, {"kind", *ic.radio}, {"on", radioOn(d, name)}, {"ip", I(ic.ip)}, {"len", ic.plen()},
           {"gw", I(ic.gw)}, {"dns", I(ic.dns)}};
    if (wifi) {
      r["ssid"] = ic.ssid.value_or("");
      r["pass"] = ic.pass.value_or("");
      r["user"] = ic.user.value_or("");
      r["dhcp"] = dhcpWants(d, name);
      // The mask is derived from the prefix length, and just when an address is set; otherwise the
      // field stays blank instead of showing a mask with no address.
      r["mask"] = ic.ip ? I(len2mask(ic.plen())) : std::string();
    } else {
      r["op"] = ic.op.value_or("");
      r["apn"] = ic.apn.value_or("");
      r["mode"] = ic.mode.value_or("auto");
    }
    auto s = attachedSig(d, name);
    // The signal keys exist only while the radio is attached. A detached radio carries `assoc` as
    // null and none of the others, so readers should look at `assoc` first.
    if (Device* t = assocOf(d, name)) {
      r["assoc"] = t->id;
      r["apName"] = t->cfg.hostname;
      r["sig"] = s.sig;
      r["steps"] = sigSteps(wifi, s.sig);
      r["dbm"] = sigDbm(wifi, s.sig);
      if (!wifi) {
        r["tech"] = s.tech;
        if (t->cfg.cell) r["opName"] = t->cfg.cell->op;
      }
    } else {
      r["assoc"] = nullptr;
    }
    list.push_back(std::move(r));
  }
  return list;
}

Json stationsJson(const Device& t) {
  Json list = Json::array();
  for (auto& s : stations(t)) {
    // `find` yields a pointer that may be null, hence the tests on `ic` below before the address
    // and SSID are read.
    const InterfaceConfig* ic = s.dev->cfg.ifs.find(s.ifn);
    auto sg = attachedSig(*s.dev, s.ifn);
    Json e{{"id", s.dev->id}, {"name", s.dev->cfg.hostname}, {"ifn", s.ifn}, {"ip", ic ? I(ic->ip) : ""},
           {"sig", sg.sig}, {"pct", int(base::jsRound(sg.sig * 100))}};
    if (!sg.tech.empty()) e["tech"] = sg.tech;
    else if (ic) e["ssid"] = ic->ssid.value_or("");
    list.push_back(std::move(e));
  }
  return list;
}

// Writes the extra networks in the line format that `opWifiForm` parses: name, password, optional
// VLAN. An open network gets "-" as its password so that the VLAN stays the third word, as in
// "ospiti - 20".
std::string netsText(const WifiCfg& w) {
  std::string out;
  if (w.nets)
    for (auto& n : *w.nets) {
      if (!out.empty()) out += "\n";
      out += n.ssid + " " + (n.sec == "open" ? std::string("-") : n.pass);
      if (n.vlan) out += " " + std::to_string(*n.vlan);
    }
  return out;
}

int vlanText(const std::string& text, const char* why) {
  // The digit and length tests come before `std::stoi`, which would throw on text with no number
  // or on an overflow. Rejected text becomes 0 and fails the range test: "20" gives 20, while
  // "12a" and "99999" both give 0 and are refused.
  bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  int n = digits ? std::stoi(text) : 0;
  if (n < 2 || n > 4094) throw Refusal(why);
  return n;
}

// The form and the list of extra networks both measure passwords here, so the minimum of 8 is
// counted the same way in each. `size()` would count bytes, and an accented letter takes more than
// one in UTF-8.
int passLen(const std::string& s) { return int(base::u16len(s)); }

}  // namespace

void radioDeviceJson(const Device& d, Json& j) {
  // A transmitter gets `radio` and returns, so it never has `radios` as well. A device with no
  // station radio gets neither key.
  if (isTransmitter(d)) {
    j["radio"] = Json{{"kind", d.typ().radio}, {"range", radioRange(d)}, {"on", radioOn(d, "radio")},
                      {"stations", stationsJson(d)}};
    return;
  }
  Json r = radiosJson(d);
  if (!r.empty()) j["radios"] = std::move(r);
}

Json opRadioScan(const Json& req) {
  Device& d = deviceArg(req);
  std::string kind = optStr(req, "kind").value_or("wifi");
  if (kind != "wifi" && kind != "cell") throw Refusal("il campo «kind» vale \"wifi\" o \"cell\"");
  auto ifn = staIf(d, req, kind);
  Json list = Json::array();
  std::string empty;
  // A radio that is off is not scanned. Both this case and an empty scan return an empty
  // `networks` list, and the `empty` text tells the user which of the two it was.
  if (!radioOn(d, ifn)) {
    empty = "Radio spenta.";
  } else {
    for (auto& e : radioScan(d, ifn)) list.push_back(entryJson(d, ifn, e));
    if (list.empty())
      empty = kind == "wifi" ? "Nessuna rete WiFi nel raggio: avvicina il dispositivo a un access point."
                             : "Nessuna antenna nel raggio: avvicina il dispositivo a un'antenna.";
  }
  Json out{{"ifn", ifn}, {"networks", list}};
  if (!empty.empty()) out["empty"] = empty;
  return out;
}

Json opRadioInfo(const Json& req) {
  Device& d = deviceArg(req);
  Json j{{"id", d.id}, {"name", d.cfg.hostname}, {"airplane", d.cfg.airplane.value_or(false)}};
  // A device whose badge was never set is shown with the defaults; nothing is written to its
  // configuration by reading it.
  RbCfg rb = d.cfg.rb.value_or(RbCfg{});
  j["rb"] = Json{{"pos", rb.pos ? Json(*rb.pos) : Json()}, {"dbm", rb.dbm}};
  if (isTransmitter(d)) {
    j["kind"] = d.typ().radio;
    j["range"] = radioRange(d);
    j["stations"] = stationsJson(d);
    j["max"] = apMax(d);
    if (d.cfg.wifi) {
      const WifiCfg& w = *d.cfg.wifi;
      // The management address is kept on the interface "Vlan1". If that interface is absent, the
      // address and mask are sent blank.
      const InterfaceConfig* v1 = d.cfg.ifs.find("Vlan1");
      // Channel and VLAN go out as text because `opWifiForm` takes them back as text. A blank
      // `vlan` means none in both directions.
      j["wifi"] = Json{{"ssid", w.ssid},
                       {"sec", w.sec},
                       {"pass", w.pass},
                       {"band", w.band},
                       {"channel", std::to_string(w.channel)},
                       {"power", w.power},
                       {"vlan", w.vlan ? std::to_string(*w.vlan) : std::string()},
                       {"nets", netsText(w)},
                       {"radIp", w.rad ? I(w.rad->ip) : std::string()},
                       {"radSecret", w.rad ? w.rad->secret : std::string()},
                       {"mgmtIp", v1 ? I(v1->ip) : std::string()},
                       {"mgmtMask", v1 && v1->ip ? I(len2mask(v1->plen())) : std::string()},
                       {"mgmtGw", I(d.cfg.mgw)},
                       {"gateway", !d.typ().gw.empty()}};
    }
    if (d.cfg.cell) {
      const CellCfg& c = *d.cfg.cell;
      j["cell"] = Json{{"op", c.op},
                       {"techs", cellTechs(d)},
                       {"band", c.band},
                       {"power", c.power},
                       {"apn", c.apn},
                       {"start", I(c.start)},
                       {"count", std::to_string(c.count)},
                       {"mask", I(len2mask(c.len))},
                       {"gw", I(c.gw)},
                       {"dns", I(c.dns)},
                       {"leases", d.leases.size()}};
    }
  } else {
    j["radios"] = radiosJson(d);
  }
  if (d.typ().server) {
    RaddCfg r = d.cfg.radd.value_or(RaddCfg{});
    std::string users;
    // One "user password" pair per line, the same layout that `opRaddForm` reads back.
    for (auto& u : r.users) users += (users.empty() ? "" : "\n") + u.user + " " + u.pass;
    Json log = Json::array();
    // Walks the log backwards, so the entry added last is the first one listed.
    for (auto it = r.log.rbegin(); it != r.log.rend(); ++it)
      log.push_back(Json{{"t", it->t}, {"ap", it->ap}, {"sta", it->sta}, {"user", it->user}, {"ok", it->ok}, {"why", it->why}});
    j["radd"] = Json{{"on", r.on}, {"secret", r.secret}, {"users", users}, {"count", r.users.size()}, {"log", log}};
  }
  return j;
}

// Most fields keep their stored value when the request omits them, but `ssid` does not: missing
// counts as blank and is refused. The RADIUS and management fields are also taken as blank when
// omitted, so a caller must send them each time to keep them.
Json opWifiForm(const Json& req) {
  Device& d = wifiTx(req);
  bool gateway = !d.typ().gw.empty();
  WifiCfg w = *d.cfg.wifi;
  w.ssid = field(req, "ssid");
  if (auto sec = optStr(req, "sec")) {
    if (std::find(std::begin(kWifiSecs), std::end(kWifiSecs), *sec) == std::end(kWifiSecs))
      throw Refusal("Sicurezza non valida: open, wpa, wpa2 oppure wpa2e.");
    w.sec = *sec;
  }
  w.pass = optStr(req, "pass").value_or(w.pass);
  if (w.ssid.empty()) throw Refusal("Dai un nome (SSID) alla rete.");
  // The length rule covers the two modes with a shared password. "open" needs none, and "wpa2e" is
  // checked below for a server address and secret instead.
  if ((w.sec == "wpa" || w.sec == "wpa2") && passLen(w.pass) < 8)
    throw Refusal("La password WPA e WPA2 deve avere almeno 8 caratteri.");
  auto radIp = field(req, "radIp");
  auto radSecret = optStr(req, "radSecret").value_or("");
  if (w.sec == "wpa2e") {
    auto ip = ip2int(radIp);
    if (!ip || radSecret.empty())
      throw Refusal("Per WPA2 Enterprise servono l'indirizzo del server di autenticazione e il segreto condiviso.");
  }
  // A valid server address is stored even when another security mode is chosen. Without one, the
  // reference is dropped; under "wpa2e" that cannot happen, since a bad address was refused just
  // above.
  if (!radIp.empty() && ip2int(radIp)) w.rad = RadRef{ip2int(radIp), radSecret, {}};
  else if (w.sec != "wpa2e") w.rad.reset();
  // The management address: access points only.
  Ip mip, mgw;
  int mlen = 24;
  if (!gateway) {
    auto ipText = field(req, "mgmtIp"), maskText = field(req, "mgmtMask"), gwText = field(req, "mgmtGw");
    if (!ipText.empty()) {
      mip = ip2int(ipText);
      auto len = cli::maskOrLen(maskText.empty() ? "24" : maskText);
      // `!mip` is tested first so that `*mip` is dereferenced only when the text parsed. A blank
      // mask stands for 24.
      if (!mip || !len || ifAddrWhy(*mip, *len)) throw Refusal(kMgmtBad);
      mlen = *len;
    } else if (!maskText.empty() && !cli::maskOrLen(maskText)) {
      // With no address the mask is not used, yet a malformed one is still refused so that a
      // typing error does not pass unnoticed.
      throw Refusal(kMgmtBad);
    }
    if (!gwText.empty()) {
      mgw = ip2int(gwText);
      if (!mgw) throw Refusal(kMgmtBad);
    }
    if (w.sec == "wpa2e" && !mip)
      throw Refusal("Con WPA2 Enterprise l'access point deve avere un indirizzo IP di gestione: gli serve per interrogare il server di autenticazione.");
  }
  if (auto band = optStr(req, "band")) {
    if (*band != "2.4" && *band != "5") throw Refusal("Banda non valida: 2.4 oppure 5.");
    w.band = *band;
  }
  if (req.contains("channel")) {
    auto text = field(req, "channel");
    bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
    int ch = digits ? std::stoi(text) : 0;
    // The band has already been updated above, so the channel is judged against the band in this
    // same request: 36 passes with "5" and is refused with "2.4".
    bool ok = w.band == "5" ? ch >= 36 && ch <= 165 : ch >= 1 && ch <= 13;
    if (!ok) throw Refusal("Canale non valido: 1-13 per 2,4 GHz, 36-165 per 5 GHz.");
    w.channel = ch;
  }
  if (auto power = optStr(req, "power")) {
    if (*power != "bassa" && *power != "media" && *power != "alta")
      throw Refusal("Potenza non valida: bassa, media oppure alta.");
    w.power = *power;
  }
  const char* kVlanBad = "La VLAN va da 2 a 4094 (vuoto: nessuna).";
  // Three cases: an absent key keeps the stored VLAN, a blank one removes it, and other text must
  // be a number from 2 to 4094.
  if (req.contains("vlan")) {
    auto text = field(req, "vlan");
    if (text.empty()) w.vlan.reset();
    else w.vlan = vlanText(text, kVlanBad);
  }
  if (req.contains("nets")) {
    std::vector<WifiNet> nets;
    auto text = optStr(req, "nets").value_or("");
    size_t at = 0;
    // With `<=` the last line is handled even without a final newline. For "a - 20\nb -", 10
    // characters long, the first line ends at 6 and the next starts at 7; it ends at 10, `at`
    // becomes 11 and the loop stops. Empty text makes one pass with a blank line, which is
    // skipped.
    while (at <= text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      auto line = cli::trim(std::string_view(text).substr(at, nl - at));
      at = nl + 1;
      if (line.empty()) continue;
      auto words = cli::toks(line);
      // Built before the checks so that each of them can throw the same message, quoting the line
      // at fault.
      auto bad = Refusal("Riga non valida nelle altre reti: «" + line +
                         "». Servono nome, password di almeno 8 caratteri (oppure - per una rete aperta) e, se vuoi, la VLAN.");
      if (words.size() < 2 || words.size() > 3) throw bad;
      WifiNet n;
      n.ssid = words[0];
      if (words[1] == "-") {
        n.sec = "open";
      } else {
        if (passLen(words[1]) < 8) throw bad;
        n.pass = words[1];
      }
      if (words.size() == 3) {
        bool digits = words[2].size() <= 4 && words[2].find_first_not_of("0123456789") == std::string::npos;
        int v = digits ? std::stoi(words[2]) : 0;
        if (v < 2 || v > 4094) throw bad;
        n.vlan = v;
      }
      nets.push_back(std::move(n));
    }
    // Text with no usable line clears the whole list; leaving out the `nets` key keeps it.
    if (nets.empty()) w.nets.reset();
    else w.nets = std::move(nets);
  }
  // The main SSID goes in first, so an extra network cannot repeat it and it counts towards the
  // limit. If `apMax` gives 4, three extra networks fit and a fourth is refused.
  std::vector<std::string> names{w.ssid};
  if (w.nets)
    for (auto& n : *w.nets) {
      if (std::find(names.begin(), names.end(), n.ssid) != names.end())
        throw Refusal("Due reti non possono avere lo stesso nome.");
      names.push_back(n.ssid);
    }
  int mx = apMax(d);
  if (int(names.size()) > mx)
    throw Refusal(fmt::format("{} trasmette al massimo {} reti.", d.cfg.model ? *d.cfg.model : "Questo access point", mx));

  // From here on nothing is refused. The new settings must be in place before the calls below,
  // which work on the device itself and not on the copy `w`.
  d.cfg.wifi = w;
  if (!gateway) apMgmt(d, mip, mlen, mgw);
  // Emptied before `apSync` and `radioMark`, so that neither runs with entries made under the
  // previous settings.
  d.eap.clear();
  apSync(d);
  radioMark(d);
  cfgChanged(d);
  return Json{{"message", fmt::format("{}: rete «{}» aggiornata, {} terminali agganciati", d.cfg.hostname,
                                      d.cfg.wifi->ssid, stations(d).size())}};
}

Json opCellForm(const Json& req) {
  Device& d = cellTx(req);
  CellCfg c = *d.cfg.cell;
  // "op" names the operation: the operator comes as "operator".
  c.op = field(req, "operator");
  if (c.op.empty()) throw Refusal("Indica il nome dell'operatore.");
  // The address fields are not optional in the sense of "unchanged": a missing or blank start,
  // gateway or DNS clears the stored one.
  c.start = addrOr(field(req, "start"), "Primo indirizzo non valido. Esempio: 10.64.0.10");
  if (req.contains("count")) {
    auto text = field(req, "count");
    bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
    int n = digits ? std::stoi(text) : 0;
    if (n < 1 || n > 250) throw Refusal("Il numero di indirizzi deve essere tra 1 e 250.");
    c.count = n;
  }
  if (req.contains("mask")) {
    auto len = cli::maskOrLen(field(req, "mask"));
    // Limits the pool's prefix to 8 through 30: 24 is accepted, 31 is refused.
    if (!len || *len < 8 || *len > 30) throw Refusal("Maschera non valida.");
    c.len = *len;
  }
  c.gw = addrOr(field(req, "gw"), kGwDnsBad);
  c.dns = addrOr(field(req, "dns"), kGwDnsBad);
  if (req.contains("techs")) {
    if (!req["techs"].is_array()) throw Refusal("il campo «techs» deve essere un elenco");
    std::vector<std::string> techs;
    // Looping over `CTECH` on the outside puts the result in that table's order, whatever the
    // order in the request. Unknown names drop out silently; only a list with no known name is
    // refused.
    for (auto t : CTECH)
      for (auto& x : req["techs"])
        if (x.is_string() && x.get<std::string>() == t) techs.emplace_back(t);
    if (techs.empty()) throw Refusal("Scegli almeno una tecnologia.");
    c.techs = techs;
    // The label is derived from the list, so the two must be changed together.
    c.tech = techLabel(techs);
  }
  if (auto band = optStr(req, "band")) {
    if (*band != "700" && *band != "1800" && *band != "3500") throw Refusal("Banda non valida: 700, 1800 oppure 3500.");
    c.band = *band;
  }
  if (auto power = optStr(req, "power")) {
    if (*power != "bassa" && *power != "media" && *power != "alta")
      throw Refusal("Potenza non valida: bassa, media oppure alta.");
    c.power = *power;
  }
  if (req.contains("apn")) c.apn = field(req, "apn");
  d.cfg.cell = c;
  radioMark(d);
  cfgChanged(d);
  return Json{{"message", fmt::format("{}: cella {} di {} aggiornata, {} terminali agganciati", d.cfg.hostname,
                                      techLabel(cellTechs(d)), d.cfg.cell->op, stations(d).size())}};
}

Json opStaWifiForm(const Json& req) {
  Device& d = deviceArg(req);
  auto ifn = staIf(d, req, "wifi");
  InterfaceConfig next = *d.cfg.ifs.find(ifn);
  // A blank SSID is accepted here, unlike on a transmitter: it leaves the station with no network
  // chosen.
  next.ssid = field(req, "ssid");
  if (req.contains("pass")) next.pass = optStr(req, "pass").value_or("");
  if (req.contains("user")) {
    auto u = field(req, "user");
    if (u.empty()) next.user.reset();
    else next.user = u;
  }
  // The request decides first, then the stored setting, and DHCP is on if neither says anything.
  bool dhcp = optBool(req, "dhcp").value_or(next.dhcp.value_or(true));
  next.dhcp = dhcp;
  // With DHCP on, the address fields in the request are ignored and the stored ones are left as
  // they are.
  if (!dhcp) {
    const char* kBad = "Indirizzo IP o maschera non validi. Esempio: 192.168.1.20 e 255.255.255.0";
    auto ipText = field(req, "ip");
    Ip ip = addrOr(ipText, kBad);
    auto maskText = field(req, "mask");
    auto len = cli::maskOrLen(maskText.empty() ? "24" : maskText);
    // The mask is checked even without an address because its length is stored either way; the
    // address test needs both.
    if (!len || (ip && ifAddrWhy(*ip, *len))) throw Refusal(kBad);
    next.ip = ip;
    next.len = *len;
    next.gw = addrOr(field(req, "gw"), kGwDnsBad);
    next.dns = addrOr(field(req, "dns"), kGwDnsBad);
  }
  *d.cfg.ifs.find(ifn) = next;
  eapForget(d.id);
  radioMark(d);
  cfgChanged(d);
  // Asked after `radioMark` and `cfgChanged`, so the message reflects the new settings and not the
  // attachment the station had before.
  if (assocOf(d, ifn))
    return Json{{"message", d.cfg.hostname + ": collegato alla rete «" + next.ssid.value_or("") + "»"}};
  return Json{{"message", d.cfg.hostname + ": WiFi impostato, nessuna rete agganciata"}};
}

Json opStaCellForm(const Json& req) {
  Device& d = deviceArg(req);
  auto ifn = staIf(d, req, "cell");
  InterfaceConfig next = *d.cfg.ifs.find(ifn);
  next.op = field(req, "operator");
  if (req.contains("apn")) next.apn = field(req, "apn");
  if (auto mode = optStr(req, "mode")) {
    // "auto" is tested on its own, and `modeName` decides on the other values. Omitting `mode`
    // keeps the stored one.
    if (*mode != "auto" && !modeName(*mode)) throw Refusal("Modalità non valida: auto, 5G, 4G, 3G oppure E.");
    next.mode = *mode;
  }
  *d.cfg.ifs.find(ifn) = next;
  radioMark(d);
  cfgChanged(d);
  if (Device* a = assocOf(d, ifn))
    return Json{{"message", fmt::format("{}: in rete {} con {} ({})", d.cfg.hostname, ratOf(d, ifn),
                                        a->cfg.cell ? a->cfg.cell->op : "", a->cfg.hostname)}};
  return Json{{"message", d.cfg.hostname + ": nessun servizio di rete mobile"}};
}

Json opAirplane(const Json& req) {
  Device& d = deviceArg(req);
  bool on = argBool(req, "on");
  if (on) d.cfg.airplane = true;
  else d.cfg.airplane.reset();
  radioMark(d);
  cfgChanged(d);
  return Json{{"airplane", on}};
}

Json opRadioBadge(const Json& req) {
  Device& d = deviceArg(req);
  RbCfg rb = d.cfg.rb.value_or(RbCfg{});
  if (auto dbm = optBool(req, "dbm")) rb.dbm = *dbm;
  if (auto pos = optStr(req, "pos")) rb.pos = *pos;
  d.cfg.rb = rb;
  // The badge is display only, so the change is announced without `radioMark` or `cfgChanged`,
  // which the radio forms need.
  hook("change");
  return Json{{"dbm", rb.dbm}};
}

Json opRaddForm(const Json& req) {
  Device& d = deviceArg(req);
  if (!d.typ().server) throw Refusal(d.cfg.hostname + " non è un server");
  RaddCfg r = d.cfg.radd.value_or(RaddCfg{});
  r.on = argBool(req, "on");
  if (req.contains("secret")) r.secret = optStr(req, "secret").value_or("");
  // Tested after the merge with the stored settings, so the service can be switched on without
  // sending `secret` if one is already stored.
  if (r.on && r.secret.empty()) throw Refusal("Scrivi il segreto condiviso: lo stesso va messo sull'access point.");
  if (req.contains("users")) {
    std::vector<RadUser> users;
    auto text = optStr(req, "users").value_or("");
    size_t at = 0;
    int i = 0;
    while (at <= text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      auto line = cli::trim(std::string_view(text).substr(at, nl - at));
      at = nl + 1;
      // Counted before blank lines are skipped, so the number in the refusal matches the line in
      // the user's text: a bad entry after one blank line is reported as "Riga 2".
      ++i;
      if (line.empty()) continue;
      auto words = cli::toks(line);
      if (words.size() != 2) throw Refusal(fmt::format("Riga {}: scrivi «utente password».", i));
      // The user name is stored in lower case, the password exactly as typed. Since both are split
      // on spaces, neither can contain one.
      users.push_back(RadUser{base::jsLower(words[0]), words[1], {}});
    }
    r.users = std::move(users);
  }
  d.cfg.radd = r;
  eapForget(0);
  cfgChanged(d);
  return Json{{"message", fmt::format("{}: autenticazione WiFi {}, {} utenti", d.cfg.hostname,
                                      r.on ? "attiva" : "spenta", r.users.size())}};
}

// What the table draws: every transmitter's circle, every station's badge.
Json opCoverage(const Json&) {
  Json tx = Json::array(), sta = Json::array();
  for (auto& p : W.devs) {
    const Device& d = *p;
    if (isTransmitter(d)) {
      tx.push_back(Json{{"id", d.id}, {"x", d.x}, {"y", d.y}, {"r", radioRange(d)}, {"kind", d.typ().radio},
                        {"on", radioOn(d, "radio")}});
      // A transmitter appears only in `tx`; skipping the rest keeps its interfaces out of the
      // station badges.
      continue;
    }
    for (auto& [name, ic] : d.cfg.ifs) {
      if (!ic.radio || name == "radio") continue;
      bool wifi = *ic.radio == "wifi";
      // `dbm` is the badge's display choice, true or false, while the measured level is sent as
      // `dbmVal` and only for an attached radio.
      Json b{{"id", d.id}, {"ifn", name}, {"kind", *ic.radio}, {"on", radioOn(d, name)},
             {"dbm", d.cfg.rb ? d.cfg.rb->dbm : false}};
      if (Device* t = assocOf(d, name)) {
        auto s = attachedSig(d, name);
        b["assoc"] = t->id;
        b["steps"] = sigSteps(wifi, s.sig);
        b["dbmVal"] = sigDbm(wifi, s.sig);
        if (!wifi) b["tech"] = s.tech;
      } else {
        b["assoc"] = nullptr;
      }
      sta.push_back(std::move(b));
    }
  }
  return Json{{"tx", tx}, {"sta", sta}};
}

}  // namespace velicora::api
