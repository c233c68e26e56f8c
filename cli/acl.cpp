/*
 * Turns the words of an access rule into a JSON rule and such a rule back into command text, and
 * finds or creates the named list in a device's configuration. Both directions share one
 * convention: an address that matches everything is left out of the rule, and a missing one prints
 * as "any". The std flag selects the short form, which has a source address only.
 */
#include "cli/acl.hpp"

#include <algorithm>

#include "base/jsonfield.hpp"
#include "cli/util.hpp"

namespace velicora::cli {

using namespace velicora::engine;

namespace {

std::string str(const Json& o, const char* k, const char* def) { return base::textField(o, k, def); }
bool flag(const Json& o, const char* k) { return base::flagField(o, k); }

std::optional<uint32_t> u32(const Json& j) {
  Ip v;
  if (!readValue(j, v) || !v) return std::nullopt;
  return *v;
}

// A cursor over the caller's words, held by reference. peek gives an empty string at the end,
// which matches no keyword, so callers can compare without asking more() first.
struct Reader {
  const std::vector<std::string>& w;
  size_t i = 0;
  bool more() const { return i < w.size(); }
  std::string peek() const { return more() ? lc(w[i]) : std::string(); }
};

// any | host A | A wildcard; standard rules also take a bare A as one host.
bool readAddr(Reader& r, bool std, Json& out) {
  if (!r.more()) return false;
  auto k = r.peek();
  if (k == "any") {
    ++r.i;
    // Null stands for "any"; aclParse then leaves the key out.
    out = Json();
    return true;
  }
  if (k == "host") {
    ++r.i;
    if (!r.more()) return false;
    auto ip = ip2int(r.w[r.i]);
    if (!ip) return false;
    ++r.i;
    out = Json{{"net", *ip}, {"len", 32}};
    return true;
  }
  auto ip = ip2int(r.w[r.i]);
  if (!ip) return false;
  ++r.i;
  std::optional<int> len;
  if (r.more()) len = wild2len(r.w[r.i]);
  if (len) {
    ++r.i;
    out = Json{{"net", netOf(*ip, *len)}, {"len", *len}};
    return true;
  }
  if (!std) return false;
  out = Json{{"net", *ip}, {"len", 32}};
  return true;
}

}  // namespace

std::string aclAddr(const Json* x) {
  if (!x || !x->is_object()) return "any";
  auto net = u32(x->value("net", Json()));
  auto l = x->value("len", Json(32));
  if (!net || !l.is_number_integer()) return "any";
  int len = int(std::clamp<long long>(l.get<long long>(), 0, 32));
  if (len >= 32) return "host " + I(*net);
  // The wildcard is the inverted mask: length 24 prints 0.0.0.255.
  return I(*net) + " " + I(~len2mask(len));
}

std::string aclLine(const Json& rule, bool std) {
  auto get = [&](const char* k) -> const Json* {
    auto it = rule.find(k);
    return it == rule.end() || it->is_null() ? nullptr : &*it;
  };
  if (!rule.is_object()) return "permit any";
  std::string act = str(rule, "act", "permit");
  if (std) return act + " " + aclAddr(get("src"));
  std::string out = act + " " + str(rule, "proto", "ip") + " " + aclAddr(get("src")) + " " + aclAddr(get("dst"));
  // The port comes before "established", the order aclParse expects.
  if (auto* p = get("port"); p && p->is_number_integer()) out += " eq " + std::to_string(p->get<long long>());
  if (flag(rule, "est")) out += " established";
  return out;
}

// Without the flag the name decides: 10 is standard, 110 and "OFFICE" are not.
bool aclStd(const Json& list) {
  if (!list.is_object()) return false;
  if (flag(list, "std")) return true;
  auto it = list.find("name");
  if (it == list.end()) return false;
  if (it->is_number_integer()) return it->get<long long>() >= 0 && it->get<long long>() < 100;
  if (!it->is_string()) return false;
  auto s = it->get<std::string>();
  // Nine digits at most keep stol in range even where long has 32 bits.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::stol(s) < 100;
}

std::optional<Json> aclParse(const std::vector<std::string>& words, bool std) {
  Reader r{words};
  auto act = r.peek();
  if (act != "permit" && act != "deny") return std::nullopt;
  ++r.i;
  Json rule = Json::object();
  rule["act"] = act;
  if (std) {
    rule["proto"] = "ip";
    Json src;
    if (!readAddr(r, true, src)) return std::nullopt;
    if (!src.is_null()) rule["src"] = src;
    if (r.more()) return std::nullopt;
    return rule;
  }
  auto proto = r.peek();
  if (proto != "ip" && proto != "tcp" && proto != "udp" && proto != "icmp") return std::nullopt;
  ++r.i;
  rule["proto"] = proto;
  Json src, dst;
  if (!readAddr(r, false, src) || !readAddr(r, false, dst)) return std::nullopt;
  if (!src.is_null()) rule["src"] = src;
  if (!dst.is_null()) rule["dst"] = dst;
  if (r.peek() == "eq") {
    if (proto != "tcp" && proto != "udp") return std::nullopt;
    ++r.i;
    if (!r.more()) return std::nullopt;
    auto& p = r.w[r.i];
    // Digits only and at most five, so stoi can't throw; the range is checked after it.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int port = std::stoi(p);
    if (port < 1 || port > 65535) return std::nullopt;
    ++r.i;
    rule["port"] = port;
  }
  if (r.peek() == "established") {
    if (proto != "tcp") return std::nullopt;
    ++r.i;
    rule["est"] = true;
  }
  if (r.more()) return std::nullopt;
  return rule;
}

// The reference points into the configuration's own array, so adding another list later may
// invalidate it. std counts only on creation; a list found by name keeps its kind.
Json& aclList(DeviceConfig& cfg, const std::string& name, bool std) {
  if (!cfg.acl) cfg.acl = AclCfg{};
  Json& lists = cfg.acl->lists;
  if (!lists.is_array()) {
    // An object keyed by name (older shape) becomes the list it stands for.
    Json arr = Json::array();
    if (lists.is_object())
      for (auto& [k, v] : lists.items()) {
        if (!v.is_object()) continue;
        Json e = v;
        // The old key survives as the name unless the entry already has one.
        if (!e.contains("name")) e["name"] = k;
        arr.push_back(std::move(e));
      }
    lists = std::move(arr);
  }
  for (auto& l : lists)
    if (l.is_object() && l.value("name", Json()) == Json(name)) return l;
  Json l = Json{{"name", name}, {"rules", Json::array()}, {"miss", 0}};
  if (std) l["std"] = true;
  lists.push_back(std::move(l));
  return lists.back();
}

}  // namespace velicora::cli
