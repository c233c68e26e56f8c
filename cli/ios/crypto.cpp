// Cisco IOS: site-to-site IPsec configuration on routers (ISAKMP policies,
// keys, transform sets, crypto maps and their binding), the tunnel records
// made from it, its show tables and running-configuration lines. The
// negotiation itself belongs to the VPN unit.
#include <algorithm>

#include "cli/acl.hpp"
#include "cli/ios/ios.hpp"

namespace velicora::cli::ios {

using namespace engine;
using Caps = std::vector<std::string>;

namespace {

bool prefixOf(const std::string& typed, std::string_view word, size_t min = 1) {
  auto t = lc(typed);
  return t.size() >= min && t.size() <= word.size() && word.compare(0, t.size(), t) == 0;
}

std::optional<long long> number(const std::string& s) {
  // The digit limit keeps stoll within range. Callers that read stored keys turn a failure into 0,
  // so such a key sorts first.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoll(s);
}

// Write access to the crypto block. Parts that are missing or of the wrong type are replaced by
// empty ones, so callers can index them directly. Parts already well formed are left alone, which
// matters to cryptoIf: it holds a reference to `bind` across a second call.
Json& cry(Device& d) {
  Json& c = d.cfg.ensureBlock("cry", Json::object());
  for (const char* k : {"pol", "ts", "maps", "bind"})
    if (!c.contains(k) || !c[k].is_object()) c[k] = Json::object();
  if (!c.contains("keys") || !c["keys"].is_array()) c["keys"] = Json::array();
  return c;
}

// Read access that creates nothing, for const devices and the show commands. Unlike with cry(),
// any part may be missing here, so readers go through sub, str and ipIn.
const Json* cryOf(const Device& d) {
  const Json* c = d.cfg.block("cry");
  return c && c->is_object() ? c : nullptr;
}

const Json& sub(const Json& o, const char* k) {
  // A missing part gives this one static object, so the result can be kept by reference, iterated
  // or passed to sub again without a null test.
  static const Json empty = Json::object();
  auto it = o.find(k);
  return it == o.end() || !it->is_object() ? empty : *it;
}

// Integers come back as text, so a list stored as 101 matches the name "101". A missing key, an
// empty string and any other type all give "".
std::string str(const Json& o, const char* k) {
  auto it = o.find(k);
  if (it == o.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return "";
}

std::optional<uint32_t> ipIn(const Json& o, const char* k) {
  auto it = o.find(k);
  if (it == o.end()) return std::nullopt;
  Ip v;
  // A value that can't be read and one that reads as no address give the same empty result.
  // Address 0 is a real value here, and keyFor relies on the difference.
  if (!readValue(*it, v) || !v) return std::nullopt;
  return *v;
}

const Json* aclNamed(const Device& d, const std::string& name) {
  if (!d.cfg.acl || !d.cfg.acl->lists.is_array()) return nullptr;
  for (auto& l : d.cfg.acl->lists)
    if (str(l, "name") == name) return &l;
  return nullptr;
}

// The first permit rule with both a source and a destination.
const Json* tunnelRule(const Device& d, const std::string& list) {
  // Deny rules and rules without both address objects are passed over. The search ends at the
  // first match, so further permit lines add no networks to the tunnel.
  const Json* l = aclNamed(d, list);
  if (!l) return nullptr;
  auto rs = l->find("rules");
  if (rs == l->end() || !rs->is_array()) return nullptr;
  for (auto& r : *rs)
    if (str(r, "act") == "permit" && r.contains("src") && r["src"].is_object() && r.contains("dst") && r["dst"].is_object())
      return &r;
  return nullptr;
}

const Json* keyFor(const Json& c, std::optional<uint32_t> peer) {
  auto ks = c.find("keys");
  if (ks == c.end() || !ks->is_array()) return nullptr;
  for (auto& k : *ks)
    if (auto kp = ipIn(k, "peer"); kp && (*kp == 0 || kp == peer)) return &k;
  return nullptr;
}

// The interfaces that carry the map. An empty result means the map is not in use, and crySync then
// makes no tunnel from it.
std::vector<std::string> boundTo(const Json& c, const std::string& map) {
  std::vector<std::string> out;
  for (auto& [ifn, m] : sub(c, "bind").items())
    if (m == Json(map)) out.push_back(ifn);
  return out;
}

// The ISAKMP policy with the lowest number.
const Json* firstPolicy(const Json& c) {
  const Json* best = nullptr;
  long long bn = 0;
  for (auto& [n, p] : sub(c, "pol").items()) {
    // The keys are text, and as text "10" comes before "5". Comparing the numbers makes policy 5
    // win over policy 10. With no policies the result stays null.
    auto v = number(n).value_or(0);
    if (!best || v < bn) best = &p, bn = v;
  }
  return best;
}

// Tunnel records from the terminal are made afresh; the others stay.
void crySync(Device& d) {
  // The "cli" flag in `extra` tells the records made here from the others. It has to be set on
  // each new record, or the next run would keep the old copy and add a second one.
  std::vector<VpnPeer> keep;
  if (d.cfg.vpn)
    for (auto& v : *d.cfg.vpn)
      if (!(v.extra.is_object() && v.extra.value("cli", false))) keep.push_back(v);
  if (const Json* c = cryOf(d)) {
    const Json* pol = firstPolicy(*c);
    for (auto& [map, entries] : sub(*c, "maps").items()) {
      if (boundTo(*c, map).empty() || !entries.is_object()) continue;
      for (auto& [seq, e] : entries.items()) {
        auto peer = ipIn(e, "peer");
        // The temporary string behind c_str() lives until the end of the statement, long enough
        // for the lookup. The result refers to the stored set or to the static empty object, not
        // to the temporary.
        const Json& ts = sub(sub(*c, "ts"), str(e, "ts").c_str());
        const Json* key = keyFor(*c, peer);
        const Json* rule = tunnelRule(d, str(e, "acl"));
        // An entry needs a peer, a transform set, a key, a permit rule and a policy before it
        // becomes a tunnel. Half-typed entries are skipped silently, and `missing` names the gaps
        // in `show crypto map`.
        if (!peer || ts.empty() || !key || !rule || !pol) continue;
        VpnPeer v;
        // The name joins map and sequence number, as in "VPN-10", and showCrypto cuts it at the
        // last dash to get the map back. The rule's source becomes the local network and its
        // destination the remote one.
        v.extra = Json{{"name", map + "-" + seq},
                       {"peer", *peer},
                       {"psk", str(*key, "key")},
                       {"enc", str(ts, "enc")},
                       {"esp", {{"hash", str(ts, "hash")}}},
                       {"ike", {{"enc", str(*pol, "enc")}, {"hash", str(*pol, "hash")}, {"group", pol->value("group", 1)}}},
                       {"local", (*rule)["src"]},
                       {"remote", (*rule)["dst"]},
                       {"on", true},
                       {"cli", true}};
        keep.push_back(std::move(v));
      }
    }
  }
  d.cfg.vpn = std::move(keep);
  cfgChanged(d);
}

// The entry being edited, addressed by the map name and number that cryptoGlobal put in the
// session. Indexing creates what is absent, so this is for writing, not for testing whether an
// entry exists.
Json& curMap(Ctx& c) { return cry(c.d)["maps"][c.s.cmap][std::to_string(c.s.seq)]; }

bool isakmpLine(Ctx& c) {
  auto& w = c.words;
  Json& p = cry(c.d)["pol"][std::to_string(c.s.pol)];
  // Keywords need two letters here. The cipher is kept under one internal name, which encWord and
  // encName later turn back into text: `encr aes` is stored as "aes128", and both 192 and 256 as
  // "aes256".
  if (prefixOf(w[0], "encryption", 2) && w.size() >= 2) {
    auto e = lc(w[1]);
    std::string v;
    if (e == "aes" && w.size() == 2) v = "aes128";
    else if (e == "aes" && w.size() == 3 && w[2] == "128") v = "aes128";
    else if (e == "aes" && w.size() == 3 && (w[2] == "256" || w[2] == "192")) v = "aes256";
    else if ((e == "3des" || e == "des") && w.size() == 2) v = e;
    else return false;
    p["enc"] = v;
  } else if (prefixOf(w[0], "hash", 2) && w.size() == 2) {
    auto h = lc(w[1]);
    // IOS writes SHA-1 as plain "sha". It is stored as "sha1", the same name transformSet uses,
    // and hashWord reverses it for the configuration.
    if (h == "sha") h = "sha1";
    else if (h != "sha256" && h != "md5" && h != "sha384") return false;
    p["hash"] = h;
  } else if (prefixOf(w[0], "authentication", 2) && w.size() == 2) {
    // Pre-shared keys are the one method available, so nothing is stored. Another method brings a
    // notice but the line still counts as handled, and no sync is needed.
    if (!prefixOf(w[1], "pre-share")) c.print("% In Velicora l'autenticazione è solo con chiave condivisa: authentication pre-share");
    return true;
  } else if (prefixOf(w[0], "group", 2) && w.size() == 2) {
    auto g = number(w[1]);
    static constexpr int ok[] = {1, 2, 5, 14, 15, 16, 19, 20, 21};
    // Numbers outside the list are refused as invalid input: group 14 passes, group 3 does not.
    if (!g || std::find(std::begin(ok), std::end(ok), *g) == std::end(ok)) return false;
    p["group"] = *g;
  } else if (prefixOf(w[0], "lifetime", 2) && w.size() == 2) {
    auto n = number(w[1]);
    // A lifetime that is zero, not a number or longer than nine digits is not refused. It falls
    // back to 86400 seconds, the default of a new policy.
    p["life"] = n && *n > 0 ? *n : 86400;
  } else {
    return false;
  }
  crySync(c.d);
  return true;
}

bool cmapLine(Ctx& c) {
  auto& w = c.words;
  // confLine has already taken "no" off, so the words start with the command itself. Since `peer`
  // is tested before `pfs` further down, the short form `set p` means the peer.
  if (w.size() >= 2 && prefixOf(w[0], "set") && prefixOf(w[1], "peer")) {
    Json& e = curMap(c);
    if (c.neg) e.erase("peer");
    else {
      if (w.size() != 3) return false;
      auto ip = ip2int(w[2]);
      if (!ip) return false;
      e["peer"] = *ip;
    }
  } else if (w.size() >= 2 && prefixOf(w[0], "set") && prefixOf(w[1], "transform-set")) {
    Json& e = curMap(c);
    if (c.neg) e.erase("ts");
    else {
      if (w.size() != 3) return false;
      // The set has to exist before an entry can name it. Otherwise the message is printed, the
      // entry keeps its earlier set, and no sync follows because nothing changed.
      if (!cry(c.d)["ts"].contains(w[2])) {
        c.print("% L'insieme di trasformazione " + w[2] + " non esiste");
        return true;
      }
      curMap(c)["ts"] = w[2];
    }
  } else if (w.size() >= 2 && prefixOf(w[0], "match") && prefixOf(w[1], "address")) {
    Json& e = curMap(c);
    if (c.neg) e.erase("acl");
    else {
      if (w.size() != 3) return false;
      // The list name is stored without looking it up, so the list may be written later. Until it
      // has a usable permit rule, crySync makes no tunnel from this entry.
      e["acl"] = w[2];
    }
  } else if (w.size() >= 2 && prefixOf(w[0], "set") && (prefixOf(w[1], "pfs") || prefixOf(w[1], "security-association"))) {
    // These settings are accepted so that pasted configurations go through, but nothing is stored
    // for them.
    return true;
  } else {
    return false;
  }
  crySync(c.d);
  return true;
}

bool transformSet(Ctx& c, const std::vector<std::string>& w) {
  // w: ipsec transform-set <name> <transforms…>
  if (w.size() < 3) return false;
  const auto& name = w[2];
  if (c.neg) {
    // Map entries that name the set keep the name. The sync then finds no such set and leaves
    // their tunnels out, until a set of that name is defined again.
    cry(c.d)["ts"].erase(name);
    crySync(c.d);
    c.s.mode = Mode::config;
    return true;
  }
  // The hash has a default and the cipher has none: `esp-aes` alone gives aes128 with sha1, while
  // `esp-sha-hmac` alone is turned down below.
  std::string enc, hash = "sha1";
  for (size_t i = 3; i < w.size(); ++i) {
    // A key length is a word of its own that adjusts the AES cipher before it: `esp-aes 256` first
    // sets aes128, then aes256. A "256" with no AES before it counts as an unknown transform.
    auto t = lc(w[i]);
    if (t == "esp-aes") enc = "aes128";
    else if (t == "esp-3des") enc = "3des";
    else if (t == "esp-des") enc = "des";
    else if (t == "esp-sha-hmac") hash = "sha1";
    else if (t == "esp-sha256-hmac") hash = "sha256";
    else if (t == "esp-md5-hmac") hash = "md5";
    else if (t == "esp-sha384-hmac") hash = "sha384";
    else if ((t == "128" || t == "192" || t == "256") && enc.starts_with("aes")) enc = t == "128" ? "aes128" : "aes256";
    else {
      c.print("% Trasformazione sconosciuta: " + w[i] +
              "   (esp-aes [128|256], esp-3des, esp-des, esp-sha-hmac, esp-sha256-hmac, esp-md5-hmac)");
      return true;
    }
  }
  if (enc.empty()) {
    c.print("% Serve una cifratura ESP: esp-aes, esp-aes 256, esp-3des oppure esp-des");
    return true;
  }
  // The set is stored once all words have passed, so a mistyped line leaves an existing set
  // intact. A valid one replaces the old set entirely.
  cry(c.d)["ts"][name] = Json{{"enc", enc}, {"hash", hash}};
  c.s.tset = name;
  c.s.mode = Mode::tset;
  crySync(c.d);
  return true;
}

// Reverses the parsing, so the printed configuration can be typed in again: aes256 becomes "aes
// 256", which fits both `encryption aes 256` and `esp-aes 256`.
std::string encWord(const std::string& e) {
  if (e == "aes128") return "aes";
  if (e == "aes256") return "aes 256";
  return e;
}
std::string hashWord(const std::string& h) { return h == "sha1" ? "sha" : h; }
// Whatever is not one of the three names shows as DES, including an empty or missing cipher.
std::string encName(const std::string& e) {
  if (e == "aes128") return "AES-128";
  if (e == "aes256") return "AES-256";
  if (e == "3des") return "3DES";
  return "DES";
}
std::string hashName(const std::string& h) {
  if (h == "sha256") return "SHA-256";
  if (h == "md5") return "MD5";
  if (h == "sha384") return "SHA-384";
  return "SHA-1";
}

// Map entries in map order, sequence numbers ascending.
std::vector<std::pair<std::string, std::vector<std::pair<long long, const Json*>>>> mapsOf(const Json& c) {
  // The pointers lead into `c`, so the result holds while the configuration is unchanged. Entries
  // are sorted by number, because the text keys would put 100 before 20.
  std::vector<std::pair<std::string, std::vector<std::pair<long long, const Json*>>>> out;
  for (auto& [name, entries] : sub(c, "maps").items()) {
    std::vector<std::pair<long long, const Json*>> es;
    if (entries.is_object())
      for (auto& [seq, e] : entries.items()) es.push_back({number(seq).value_or(0), &e});
    std::sort(es.begin(), es.end(), [](auto& a, auto& b) { return a.first < b.first; });
    out.push_back({name, es});
  }
  return out;
}

// Explains why entries give no tunnel, using the same lookups as crySync. A condition added there
// needs its line here too, or an entry would be skipped without a reason shown.
std::vector<std::string> missing(const Device& d, const Json& c) {
  std::vector<std::string> out;
  auto maps = mapsOf(c);
  for (auto& [map, es] : maps) {
    // Said once for each map, while the checks in the loop below repeat for each entry and start
    // with its label, such as "VPN 10".
    if (boundTo(c, map).empty()) out.push_back("la mappa " + map + " non è applicata a nessuna interfaccia");
    for (auto& [seq, e] : es) {
      auto s = map + " " + std::to_string(seq);
      auto peer = ipIn(*e, "peer");
      if (!peer) out.push_back(s + ": manca «set peer»");
      if (sub(sub(c, "ts"), str(*e, "ts").c_str()).empty()) out.push_back(s + ": manca «set transform-set» o l'insieme non esiste");
      if (!tunnelRule(d, str(*e, "acl")))
        out.push_back(s + ": «match address» deve indicare una lista estesa con una riga permit ip <rete locale> <rete remota>");
      // The key is looked up only when a peer is set, since the message needs the address and the
      // missing peer has been reported already.
      if (peer && !keyFor(c, peer)) out.push_back("manca «crypto isakmp key … address " + I(peer) + "»");
    }
  }
  if (!maps.empty() && sub(c, "pol").empty()) out.push_back("manca una «crypto isakmp policy»");
  return out;
}

}  // namespace

bool cryptoSub(Ctx& c, const Caps&) {
  if (!c.router()) return false;
  // Negated lines are not taken in policy mode, so `no crypto isakmp policy 10` typed there is
  // left to cryptoGlobal. Map mode does take them, for lines such as `no set peer`.
  if (c.s.mode == Mode::isakmp && !c.neg) return isakmpLine(c);
  if (c.s.mode == Mode::cmap) return cmapLine(c);
  // A line such as `mode tunnel` is accepted in transform-set mode but not stored.
  if (c.s.mode == Mode::tset) return prefixOf(c.words[0], "mode") && c.words.size() == 2;
  return false;
}

bool cryptoGlobal(Ctx& c, const Caps&) {
  // The table row for this handler matches any line, so it must decline whatever doesn't begin
  // with `crypto`. Otherwise it would swallow commands such as `hostname` or `ip route`.
  if (!c.router() || !prefixOf(c.words[0], "crypto", 2)) return false;
  std::vector<std::string> w(c.words.begin() + 1, c.words.end());
  if (w.empty()) return false;
  if (prefixOf(w[0], "isakmp") && w.size() == 3 && prefixOf(w[1], "policy")) {
    auto n = number(w[2]);
    if (!n || *n < 1 || *n > 10000) return false;
    auto key = std::to_string(*n);
    Json& pol = cry(c.d)["pol"];
    if (c.neg) {
      pol.erase(key);
      c.s.mode = Mode::config;
    } else {
      // Opening an existing policy again keeps its settings. A new one starts with DES, SHA-1,
      // group 1 and 86400 seconds, which hold until isakmpLine changes them.
      if (!pol.contains(key)) pol[key] = Json{{"enc", "des"}, {"hash", "sha1"}, {"group", 1}, {"life", 86400}};
      c.s.pol = int(*n);
      c.s.mode = Mode::isakmp;
    }
    crySync(c.d);
    return true;
  }
  if (prefixOf(w[0], "isakmp") && w.size() == 5 && prefixOf(w[1], "key") && prefixOf(w[3], "address")) {
    auto peer = ip2int(w[4]);
    if (!peer) return false;
    // The list is rebuilt without the peer's old key, and the new one goes at the end, so an
    // address has one key at most. Position counts, since keyFor takes the first fit. The negated
    // form goes by the address and ignores the key typed.
    Json keys = Json::array();
    for (auto& k : cry(c.d)["keys"])
      if (ipIn(k, "peer") != peer) keys.push_back(k);
    if (!c.neg) keys.push_back(Json{{"key", w[2]}, {"peer", *peer}});
    cry(c.d)["keys"] = keys;
    crySync(c.d);
    return true;
  }
  if (prefixOf(w[0], "ipsec") && w.size() >= 2 && prefixOf(w[1], "transform-set")) return transformSet(c, w);
  if (prefixOf(w[0], "map") && w.size() >= 3) {
    auto seq = number(w[2]);
    if (!seq || *seq < 1) return false;
    Json& maps = cry(c.d)["maps"];
    auto s = std::to_string(*seq);
    if (c.neg) {
      // The test keeps indexing from creating a map just to erase from it. A map that loses its
      // last entry goes too, so `missing` doesn't report an empty map as unbound.
      if (maps.contains(w[1])) {
        maps[w[1]].erase(s);
        if (maps[w[1]].empty()) maps.erase(w[1]);
      }
      c.s.mode = Mode::config;
      crySync(c.d);
      return true;
    }
    if (w.size() != 4 || lc(w[3]) != "ipsec-isakmp") return false;
    // An entry typed before is opened again with its contents. Only a new one starts empty, and it
    // stays without a tunnel until cmapLine has filled it.
    if (!maps[w[1]].contains(s)) maps[w[1]][s] = Json::object();
    c.s.cmap = w[1];
    c.s.seq = int(*seq);
    c.s.mode = Mode::cmap;
    c.print("% NOTE: This new crypto map will remain disabled until a peer");
    c.print("        and a valid access list have been configured.");
    crySync(c.d);
    return true;
  }
  return false;
}

bool cryptoIf(Ctx& c, const Caps& a) {
  if (!c.router()) return false;
  Json& bind = cry(c.d)["bind"];
  if (c.neg) {
    bind.erase(c.s.ifn);
  } else {
    // The map has to exist before it is applied. `no crypto map` skips this test and needs no
    // name, since an interface holds one map at most.
    if (!cry(c.d)["maps"].contains(a[0])) {
      c.print("% La mappa " + a[0] + " non esiste");
      return true;
    }
    bind[c.s.ifn] = a[0];
  }
  // Binding is often the last missing piece: crySync skips maps that are on no interface, so the
  // tunnels appear or go with this call.
  crySync(c.d);
  return true;
}

bool cryptoClear(Ctx& c, const Caps&) {
  if (!c.router()) return false;
  // The configuration and its tunnel records stay as they are. The command just raises the change
  // hook.
  hook("change");
  return true;
}

bool showCrypto(Ctx& c, const Caps& a) {
  if (!c.router() || !prefixOf(c.words[0], "crypto", 2)) return false;
  auto all = toks(a[0]);
  std::vector<std::string> w(all.begin() + 1, all.end());
  static const Json none = Json::object();
  // Without a crypto block a static empty object stands in, so the reference stays valid and the
  // tables below print their "none" texts instead of needing null tests.
  const Json& cr = cryOf(c.d) ? *cryOf(c.d) : none;
  std::vector<const Json*> tunnels;
  if (c.d.cfg.vpn)
    for (auto& v : *c.d.cfg.vpn)
      if (v.extra.is_object()) tunnels.push_back(&v.extra);
  if (w.size() == 2 && prefixOf(w[0], "isakmp") && lc(w[1]) == "sa") {
    // No association is negotiated yet: the table has its header only.
    c.t.print("IPv4 Crypto ISAKMP SA");
    c.t.print("dst             src             state          conn-id status");
    return true;
  }
  if (w.size() == 2 && prefixOf(w[0], "ipsec") && lc(w[1]) == "sa") {
    if (tunnels.empty()) {
      c.t.print("No SAs found");
      return true;
    }
    for (auto* t : tunnels) {
      auto name = str(*t, "name");
      // The last dash is the separator, so a map name may hold dashes itself: "SITE-A-10" gives
      // "SITE-A". A name without any dash is used whole.
      auto map = name.substr(0, name.rfind('-'));
      auto ifs = boundTo(cr, map);
      const Json& l = sub(*t, "local");
      const Json& r = sub(*t, "remote");
      // Records that did not come from the terminal may match no bound map. They are still listed,
      // with "?" for the interface and its address.
      auto ifn = ifs.empty() ? std::string("?") : ifs.front();
      auto* ic = c.d.cfg.ifs.find(ifn);
      c.t.print("interface: " + ifn);
      c.t.print("    Crypto map tag: " + map + ", local addr " + (ic && ic->ip ? I(ic->ip) : "?"));
      auto ident = [&](const Json& n) { return I(ipIn(n, "net")) + "/" + I(len2mask(std::clamp(n.value("len", 32), 0, 32))); };
      c.t.print("   local  ident (addr/mask/prot/port): (" + ident(l) + "/0/0)");
      c.t.print("   remote ident (addr/mask/prot/port): (" + ident(r) + "/0/0)");
      c.t.print("   current_peer " + I(ipIn(*t, "peer")) + " port 500");
      c.t.print("    #pkts encaps: 0, #pkts encrypt: 0");
      c.t.print("    #pkts decaps: 0, #pkts decrypt: 0");
      c.t.print("     nessuna SA attiva (in attesa di traffico)");
      c.t.print();
    }
    return true;
  }
  if (w.size() == 2 && prefixOf(w[0], "isakmp") && prefixOf(w[1], "policy")) {
    const Json& pol = sub(cr, "pol");
    if (pol.empty()) {
      c.t.print("Nessuna policy configurata");
      return true;
    }
    std::vector<std::pair<long long, const Json*>> ps;
    for (auto& [n, p] : pol.items()) ps.push_back({number(n).value_or(0), &p});
    std::sort(ps.begin(), ps.end(), [](auto& x, auto& y) { return x.first < y.first; });
    for (auto& [n, p] : ps) {
      c.t.print("Global IKE policy");
      c.t.print("Protection suite of priority " + std::to_string(n));
      c.t.print("        encryption algorithm:   " + encName(str(*p, "enc")));
      c.t.print("        hash algorithm:         " + hashName(str(*p, "hash")));
      c.t.print("        authentication method:  Pre-Shared Key");
      c.t.print("        Diffie-Hellman group:   #" + std::to_string(p->value("group", 1)));
      c.t.print("        lifetime:               " + std::to_string(p->value("life", 86400)) + " seconds");
    }
    return true;
  }
  if (w.size() == 1 && prefixOf(w[0], "map")) {
    auto maps = mapsOf(cr);
    if (maps.empty()) {
      c.t.print("No crypto maps found.");
      return true;
    }
    for (auto& [map, es] : maps)
      for (auto& [seq, e] : es) {
        auto ifs = boundTo(cr, map);
        std::string ifText;
        for (auto& i : ifs) ifText += (ifText.empty() ? "" : ", ") + i;
        c.t.print("Crypto Map \"" + map + "\" " + std::to_string(seq) + " ipsec-isakmp");
        auto peer = ipIn(*e, "peer");
        c.t.print("        Peer = " + (peer ? I(peer) : std::string("(non impostato)")));
        auto acl = str(*e, "acl");
        c.t.print("        Extended IP access list " + (acl.empty() ? std::string("(non impostata)") : acl));
        c.t.print("        Transform sets={ " + str(*e, "ts") + " }");
        c.t.print("        Interfaces using crypto map " + map + ": " + (ifText.empty() ? std::string("(nessuna)") : ifText));
      }
    // The gaps follow after all the maps, so a user whose tunnel doesn't appear sees what is still
    // to be typed.
    for (auto& m : missing(c.d, cr)) c.t.print("  ! " + m);
    return true;
  }
  return false;
}

void cryptoIfLines(const Device& d, const std::string& ifn, std::vector<std::string>& o) {
  const Json* c = cryOf(d);
  if (d.kind != "router" || !c) return;
  auto it = sub(*c, "bind").find(ifn);
  // `sub` returns a reference, so both calls look at the same object and their iterators may be
  // compared. With a copy returned, this test would be undefined.
  if (it != sub(*c, "bind").end() && it->is_string()) o.push_back(" crypto map " + it->get<std::string>());
}

void cryptoRunLines(const Device& d, std::vector<std::string>& o) {
  const Json* c = cryOf(d);
  if (d.kind != "router" || !c) return;
  // The order of the sections matters on typing them in again: transform sets come before the
  // maps, because cmapLine refuses a set that doesn't exist. Policies are sorted by number, not by
  // their text keys.
  std::vector<std::pair<long long, const Json*>> ps;
  for (auto& [n, p] : sub(*c, "pol").items()) ps.push_back({number(n).value_or(0), &p});
  std::sort(ps.begin(), ps.end(), [](auto& x, auto& y) { return x.first < y.first; });
  for (auto& [n, p] : ps)
    o.insert(o.end(), {"crypto isakmp policy " + std::to_string(n), " encryption " + encWord(str(*p, "enc")),
                       " hash " + hashWord(str(*p, "hash")), " authentication pre-share",
                       " group " + std::to_string(p->value("group", 1)), "!"});
  // The key itself is masked in the output, so keys have to be entered anew when a printed
  // configuration is pasted into another device.
  for (auto& k : c->value("keys", Json::array()))
    o.push_back("crypto isakmp key ******** address " + I(ipIn(k, "peer").value_or(0)));
  for (auto& [name, t] : sub(*c, "ts").items()) {
    // For aes256 with sha1 this gives "esp-aes 256 esp-sha-hmac", the same words that transformSet
    // reads.
    o.push_back("crypto ipsec transform-set " + name + " esp-" + encWord(str(t, "enc")) + " esp-" +
                hashWord(str(t, "hash")) + "-hmac");
  }
  for (auto& [map, es] : mapsOf(*c))
    for (auto& [seq, e] : es) {
      o.push_back("crypto map " + map + " " + std::to_string(seq) + " ipsec-isakmp");
      // Settings not made yet are left out, so an unfinished entry still prints lines that can be
      // typed in.
      if (auto peer = ipIn(*e, "peer")) o.push_back(" set peer " + I(peer));
      if (auto ts = str(*e, "ts"); !ts.empty()) o.push_back(" set transform-set " + ts);
      if (auto acl = str(*e, "acl"); !acl.empty()) o.push_back(" match address " + acl);
      o.push_back("!");
    }
}

}  // namespace velicora::cli::ios
