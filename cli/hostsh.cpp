#include "cli/hostsh.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "cli/dialects.hpp"
#include "cli/ping.hpp"
#include "cli/util.hpp"
#include "engine/clock.hpp"
#include "engine/dhcp.hpp"
#include "engine/physical.hpp"
#include "engine/radio.hpp"
#include "base/utf16.hpp"

namespace velicora::cli {

using namespace velicora::engine;

// ---- sizes and files ----

namespace {

std::string comma(std::string s) { return base::decimalComma(std::move(s)); }

// A number with an optional decimal point or comma at s[i]; i moves past it.
std::optional<double> readNumber(std::string_view s, size_t& i) {
  size_t start = i;
  std::string digitsText;
  bool sep = false;
  while (i < s.size()) {
    char c = s[i];
    if (c >= '0' && c <= '9') digitsText += c;
    else if ((c == '.' || c == ',') && !sep) {
      sep = true;
      digitsText += '.';
    } else break;
    ++i;
  }
  if (digitsText.find_first_of("0123456789") == std::string::npos || digitsText.size() > 30) {
    i = start;
    return std::nullopt;
  }
  return std::strtod(digitsText.c_str(), nullptr);
}

}  // namespace

std::string fmtSize(long long b) {
  double v = double(b);
  if (v >= 1e9) return comma(toFixed(v / 1e9, v >= 1e11 ? 0 : 1)) + " GB";
  if (v >= 1e6) return comma(toFixed(v / 1e6, v >= 1e8 ? 0 : 1)) + " MB";
  if (v >= 1e3) return toFixed(v / 1e3, 0) + " kB";
  return std::to_string(b) + " byte";
}

std::optional<long long> parseSize(std::string_view text) {
  auto s = trim(text);
  size_t i = 0;
  auto n = readNumber(s, i);
  if (!n) return std::nullopt;
  while (i < s.size() && s[i] == ' ') ++i;
  auto unit = lc(std::string_view(s).substr(i));
  double mul = 1;
  if (!unit.empty()) {
    static const char* const kUnits[] = {"byte", "b", "kb", "k", "mb", "m", "gb", "g", "tb", "t"};
    if (std::find(std::begin(kUnits), std::end(kUnits), unit) == std::end(kUnits)) return std::nullopt;
    switch (unit[0]) {
      case 'k': mul = 1e3; break;
      case 'm': mul = 1e6; break;
      case 'g': mul = 1e9; break;
      case 't': mul = 1e12; break;
      default: mul = 1;
    }
  }
  double v = std::floor(*n * mul + 0.5);
  if (!(v >= 0 && v <= 2e13)) return std::nullopt;
  return (long long)v;
}

std::vector<HostFile> filesOf(const Device& d) {
  std::vector<HostFile> out;
  auto* b = d.cfg.block("files");
  if (!b || !b->is_array()) return out;
  for (auto& e : *b) {
    if (!e.is_object()) continue;
    auto n = e.find("name");
    auto s = e.find("size");
    if (n == e.end() || !n->is_string() || s == e.end() || !s->is_number()) continue;
    HostFile f;
    f.name = n->get<std::string>();
    double size = s->get<double>();
    f.size = std::isfinite(size) && size > 0 ? (long long)std::min(size, 2e13) : 0;
    auto fr = e.find("from");
    if (fr != e.end() && fr->is_string()) f.from = fr->get<std::string>();
    out.push_back(std::move(f));
  }
  return out;
}

void filesSet(Device& d, const std::vector<HostFile>& files) {
  Json arr = Json::array();
  for (auto& f : files) {
    Json e{{"name", f.name}, {"size", f.size}};
    if (!f.from.empty()) e["from"] = f.from;
    arr.push_back(std::move(e));
  }
  d.cfg.ensureBlock("files", Json::array()) = std::move(arr);
}

namespace {

// The first "<number> TB" or "<number> GB" of a specification text.
std::optional<double> sizeIn(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9' || (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')) continue;
    size_t j = i;
    auto n = readNumber(s, j);
    if (!n) continue;
    while (j < s.size() && s[j] == ' ') ++j;
    auto u = lc(s.substr(j, 2));
    if (u == "tb") return *n * 1e12;
    if (u == "gb") return *n * 1e9;
  }
  return std::nullopt;
}

// Server disks are model keys such as "ssd-1t" or "hdd-960g".
std::optional<double> serverDisk(const Device& d) {
  auto* hw = d.cfg.block("hw");
  if (!hw || !hw->is_object() || !(*hw)["disk"].is_string()) return std::nullopt;
  auto key = lc((*hw)["disk"].get<std::string>());
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9' || (i > 0 && key[i - 1] >= '0' && key[i - 1] <= '9')) continue;
    size_t j = i;
    auto n = readNumber(key, j);
    if (!n || j >= key.size()) continue;
    if (key[j] == 't') return *n * 1000 * 1e9;
    if (key[j] == 'g') return *n * 1e9;
  }
  return std::nullopt;
}

long long ftpdBytes(const Device& d) {
  auto* f = d.cfg.block("ftpd");
  if (!f || !f->is_object()) return 0;
  auto it = f->find("files");
  if (it == f->end() || !it->is_array()) return 0;
  long long sum = 0;
  for (auto& e : *it)
    if (e.is_object() && e.contains("size") && e["size"].is_number()) {
      double s = e["size"].get<double>();
      if (std::isfinite(s) && s > 0) sum += (long long)std::min(s, 2e13);
    }
  return sum;
}

}  // namespace

long long diskCapacity(const Device& d) {
  if (d.typ().server)
    if (auto s = serverDisk(d)) return (long long)*s;
  auto spec = specOf(d);
  for (const char* key : {"disk", "mem", "storage"})
    for (auto& [k, v] : spec)
      if (k == key)
        if (auto s = sizeIn(v)) return (long long)*s;
  return 256'000'000'000LL;
}

long long diskFree(const Device& d) {
  long long used = ftpdBytes(d);
  for (auto& f : filesOf(d)) used += f.size;
  long long free = jsRound(double(diskCapacity(d)) * 0.9) - used;
  return std::max(0LL, free);
}

// ---- adapter report ----

namespace {

std::string macText(const Device& d, std::string_view ifn) {
  auto* m = d.macs.find(ifn);
  if (!m) return {};
  auto s = m->str();
  std::replace(s.begin(), s.end(), ':', '-');
  for (auto& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

std::string row(std::string_view label, std::string_view value) {
  std::string l(label);
  for (bool dot = true; base::u16len(l) < 33; dot = !dot) l += dot ? '.' : ' ';
  l = base::u16cut(l, 33);
  if (l.back() == '.') l.back() = ' ';
  return "   " + l + " : " + std::string(value) + "\n";
}

bool airplane(const Device& d) { return d.cfg.airplane.value_or(false); }

std::string addrRows(Ip ip, int len, Ip gw, Ip dns) {
  std::string out;
  out += row("IPv4 Address", ip ? I(ip) : "0.0.0.0");
  out += row("Subnet Mask", ip ? I(len2mask(len)) : "0.0.0.0");
  out += row("Default Gateway", I(gw));
  out += row("DNS Servers", I(dns));
  return out;
}

std::string dhcpRow(const Device& d, const std::string& ifn, bool on) {
  if (!on) return "No";
  auto* st = dhOf(d, ifn);
  if (st && (st->state == "bound" || st->state == "rel")) return "Yes";
  return st && st->state == "fail" ? "Yes  (nessun server ha risposto)" : "Yes  (in attesa...)";
}

}  // namespace

std::string adapterReport(const Device& d) {
  std::string out = "\n";
  for (auto& [name, ic] : d.cfg.ifs) {
    bool eth = name == "eth0";
    bool wifi = !eth && ic.radio && *ic.radio == "wifi";
    bool cell = !eth && ic.radio && *ic.radio == "cell";
    if (!eth && !wifi && !cell) continue;
    out += eth ? "Ethernet adapter " + name + ":\n" : wifi ? "Wireless LAN adapter " + name + ":\n"
                                                            : "Mobile broadband adapter " + name + ":\n";
    out += "\n";
    if (!eth && !radioOn(d, name)) {
      out += row("Media State", airplane(d) ? "Airplane mode" : "Radio off");
      out += "\n";
      continue;
    }
    Device* tx = eth ? nullptr : assocOf(d, name);
    if (wifi) {
      auto ssid = ic.ssid.value_or("");
      out += row("SSID", tx               ? ssid + " (" + tx->cfg.hostname + ")"
                         : ssid.empty() ? std::string("not configured")
                                        : ssid + " - not connected");
    }
    if (cell) {
      auto op = ic.op.value_or("");
      out += row("Network", tx           ? op + " " + ratOf(d, name) + " (" + tx->cfg.hostname + ")"
                            : op.empty() ? std::string("no SIM profile")
                                         : op + " - no service");
    }
    out += row("Physical Address", macText(d, name));
    if (!cell) out += row("DHCP Enabled", dhcpRow(d, name, dhcpWants(d, name)));
    if (eth) out += addrRows(ic.ip, ic.plen(), d.cfg.gw, d.cfg.dns);
    else out += addrRows(ic.ip, ic.plen(), ic.gw, ic.dns);
    out += "\n";
  }
  return out;
}

// ---- the shell ----

namespace {

struct HostSt {};

const char* const kNoDns =
    "Nessun server DNS configurato: usa un indirizzo IP oppure imposta il DNS (ipconfig <ip> <maschera> <gateway> "
    "<dns>).";
const char* const kIpUsage = "Indirizzo o maschera non validi. Uso: ipconfig <ip> <maschera> [gateway] [dns]";
const char* const kFsUsage = "Uso: fsutil file createnew <nome> <dimensione>   (in byte, oppure 250k, 12m, 2g)";
// Example address of the laboratory's web server.
const char* const kWebExample = "http://web.lab/";

bool winStyle(const Device& d) {
  auto spec = specOf(d);
  for (auto& [k, v] : spec)
    if (k == "os") return v.empty() || v.starts_with("win");
  return true;
}

std::string hostPrompt(const Term& t) {
  if (winStyle(*t.dev)) return "C:\\>";
  return base::jsLower(t.dev->cfg.hostname) + ":~$ ";
}

std::string hostBanner(const Device& d) {
  return "Prompt dei comandi di " + d.cfg.hostname + ". Digita \"help\" per l'elenco.\n";
}

void hostInit(Term& t) { t.st = HostSt{}; }

void notRecognized(Term& t, const std::string& word) {
  t.print("'" + word + "' is not recognized as an internal or external command.");
}

// Commands whose service is not simulated yet.
void notYet(Term& t, const std::string& cmd) {
  t.print(cmd + ": comando non ancora disponibile in questa versione di Velicora.");
}

// The DNS server the host uses: that of the first card that is up and has
// one (cfg.dns for eth0), else cfg.dns.
Ip dnsOf(const Device& d) {
  for (auto& [name, ic] : d.cfg.ifs) {
    Ip dns = name == "eth0" ? d.cfg.dns : ic.radio ? ic.dns : std::nullopt;
    if (dns && ifUp(d, name)) return dns;
  }
  return d.cfg.dns;
}

// A dotted address is used at once. A name needs the DNS client, which
// comes with the name services: until then no name resolves.
bool byName(Term& t, const std::string& target, const std::string& notFound, uint32_t& ip) {
  if (auto v = ip2int(target)) {
    ip = *v;
    return true;
  }
  if (!dnsOf(*t.dev)) t.print(kNoDns);
  else t.print(notFound);
  return false;
}

void ping(Term& t, const std::vector<std::string>& w) {
  const auto& target = w[1];
  uint32_t ip;
  if (!byName(t, target, "Ping request could not find host " + target + ". Please check the name and try again.", ip))
    return;
  cliPing(t, target, "win", 4);
}

void tracert(Term& t, const std::vector<std::string>& w) {
  const auto& target = w[1];
  uint32_t ip;
  if (!byName(t, target, "Unable to resolve target system name " + target + ".", ip)) return;
  cliTrace(t, target, "win");
}

void nslookup(Term& t, const std::vector<std::string>& w) {
  size_t at = 1;
  if (w.size() > 1) {
    auto o = lc(w[1]);
    if (o == "-type=mx" || o == "-q=mx") at = 2;
  }
  if (w.size() <= at) {
    t.print("Uso: nslookup [-type=mx] <nome>");
    return;
  }
  auto dns = dnsOf(*t.dev);
  if (!dns) {
    t.print("*** Nessun server DNS configurato. Impostalo nella scheda Configurazione oppure con: ipconfig <ip> "
            "<maschera> <gateway> <dns>");
    return;
  }
  // The query needs the DNS client and the transport.
  t.print("DNS request timed out.");
  t.print("*** Request to " + I(dns) + " timed-out");
  t.print();
}

struct Url {
  std::string host;
  int port = 80;
};

std::optional<Url> parseUrl(std::string_view text) {
  auto s = trim(text);
  std::string_view v = s;
  bool https = false;
  auto sep = v.find("://");
  if (sep != std::string_view::npos) {
    auto scheme = lc(v.substr(0, sep));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    https = scheme == "https";
    v = v.substr(sep + 3);
  }
  Url u;
  u.port = https ? 443 : 80;
  size_t i = 0;
  if (!v.empty() && v[0] == '[') {
    auto close = v.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    u.host = std::string(v.substr(0, close + 1));
    i = close + 1;
  } else {
    while (i < v.size() && v[i] != '/' && v[i] != ':' && v[i] != ' ') ++i;
    u.host = lc(v.substr(0, i));
  }
  if (u.host.empty()) return std::nullopt;
  if (i < v.size() && v[i] == ':') {
    size_t j = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == j || i - j > 5) return std::nullopt;
    u.port = std::stoi(std::string(v.substr(j, i - j)));
    if (u.port < 1 || u.port > 65535) return std::nullopt;
  }
  if (i < v.size() && v[i] != '/') return std::nullopt;
  if (v.substr(i).find(' ') != std::string_view::npos) return std::nullopt;
  return u;
}

// The web client comes with the transport: an address has no route yet and
// a name does not resolve.
void curl(Term& t, const std::vector<std::string>& w) {
  auto u = parseUrl(w[1]);
  if (!u) {
    t.print(std::string("curl: (3) URL non valido. Esempio: curl ") + kWebExample);
    return;
  }
  if (ip2int(u->host)) {
    t.print("curl: (7) Failed to connect to " + u->host + " port " + std::to_string(u->port) + ": No route to host");
    return;
  }
  if (!dnsOf(*t.dev)) t.print("curl: (6) Could not resolve host: nessun server DNS configurato");
  else t.print("curl: (6) Could not resolve host: " + u->host);
}

void tcptest(Term& t, const std::vector<std::string>& w) {
  if (w.size() < 2) {
    t.print("Uso: tcptest <server web> [kB]   scarica dati di prova (da 1 a 256 kB, 32 se non indicato) e conta "
            "segmenti e ritrasmissioni");
    return;
  }
  long long kb = 32;
  if (w.size() > 2 && !w[2].empty() && w[2].size() <= 9 && w[2].find_first_not_of("0123456789") == std::string::npos)
    kb = std::stoll(w[2]);
  kb = std::clamp(kb, 1LL, 256LL);
  long long n = (kb * 1024 + 1459) / 1460;
  const auto& server = w[1];
  t.print("Scarico " + std::to_string(kb) + " kB di prova da " + server + " (HTTP, porta 80): " + std::to_string(n) +
          " segmenti da 1460 byte al massimo...");
  if (ip2int(server)) t.print("tcptest: destinazione non raggiungibile");
  else t.print("tcptest: nome non risolto (" + server + ")");
}

void arp(Term& t, const std::vector<std::string>& w) {
  Device& d = *t.dev;
  if (w.size() > 1 && lc(w[1]) == "-d") {
    d.arp.clear();
    return;
  }
  if (d.arp.empty()) {
    t.print("No ARP Entries Found.");
    return;
  }
  std::string out = "\n  Internet Address      Physical Address      Type\n";
  for (auto& [ip, e] : d.arp) {
    auto mac = e.mac.str();
    std::replace(mac.begin(), mac.end(), ':', '-');
    out += "  " + pad(I(ip), 22) + pad(mac, 22) + "dynamic\n";
  }
  t.write(out + "\n");
}

// Some card of the host is still discovering or requesting.
bool dhcpPending(const Device& d) {
  auto waiting = [](const DhState* st) { return st && (st->state == "disc" || st->state == "req"); };
  if (waiting(d.dh.get())) return true;
  for (auto& [name, st] : d.dhw)
    if (waiting(st.get())) return true;
  return false;
}

void pollRenew(Term& t, std::shared_ptr<bool> live) {
  after(200, t.later([live](Term& t) {
    if (!*live) return;
    if (dhcpPending(*t.dev)) return pollRenew(t, live);
    *live = false;
    t.write(adapterReport(*t.dev));
    t.done();
  }));
}

void renew(Term& t) {
  Device& d = *t.dev;
  if (d.cfg.ifs.has("eth0")) {
    d.cfg.dhcp = true;
    dhcpStart(d, "eth0");
  }
  std::vector<std::string> radios;
  for (auto& [name, ic] : d.cfg.ifs)
    if (ic.radio && *ic.radio == "wifi" && dhcpWants(d, name) && radioUp(d, name)) radios.push_back(name);
  for (auto& r : radios) dhcpStart(d, r);
  // Ctrl+C stops the waiting; the clients go on.
  auto live = std::make_shared<bool>(true);
  t.wait([live] { *live = false; });
  pollRenew(t, live);
}

void release(Term& t) {
  Device& d = *t.dev;
  if (!d.cfg.ifs.has("eth0") || !d.cfg.dhcp.value_or(false)) {
    t.print();
    t.print("The operation failed as no adapter is in the state permissible for this operation.");
    t.print();
    return;
  }
  dhcpRelease(d);
  t.write(adapterReport(d));
}

void ipconfig(Term& t, const std::vector<std::string>& w) {
  Device& d = *t.dev;
  auto arg = w.size() > 1 ? lc(w[1]) : std::string();
  if (arg == "/flushdns") {
    t.print();
    t.print("Successfully flushed the DNS Resolver Cache.");
    t.print();
    return;
  }
  if (arg == "/renew") return renew(t);
  if (arg == "/release") return release(t);
  if (w.size() < 3) {
    t.write(adapterReport(d));
    return;
  }
  auto* eth = d.cfg.ifs.find("eth0");
  if (!eth) {
    t.print("Questo dispositivo non ha una scheda Ethernet: WiFi e rete mobile si impostano nella scheda "
            "Configurazione.");
    return;
  }
  auto ip = ip2int(w[1]);
  auto len = maskOrLen(w[2]);
  Ip gw = d.cfg.gw, dns = d.cfg.dns;
  bool ok = ip && len;
  if (w.size() > 3) {
    auto g = ip2int(w[3]);
    ok = ok && g;
    gw = g;
  }
  if (w.size() > 4) {
    auto n = ip2int(w[4]);
    ok = ok && n;
    dns = n;
  }
  if (!ok) {
    t.print(kIpUsage);
    return;
  }
  d.cfg.dns = dns;
  eth->ip = *ip;
  eth->len = *len;
  d.cfg.gw = gw;
  d.cfg.dhcp = false;
  d.dh.reset();
  cfgChanged(d);
  t.write(adapterReport(d));
}

// ---- files ----

void dir(Term& t) {
  Device& d = *t.dev;
  auto files = filesOf(d);
  std::string out = winStyle(d) ? " Directory of C:\\Users\\studente\\Documenti\n"
                                : "/home/studente  (" + d.cfg.hostname + ")\n";
  out += "\n";
  long long total = 0;
  for (auto& f : files) {
    out += lpad(dots(f.size), 18) + "  " + f.name;
    if (!f.from.empty()) out += "   (scaricato da " + f.from + ")";
    out += "\n";
    total += f.size;
  }
  out += lpad((long long)files.size(), 8) + " File " + lpad(dots(total), 16) + " byte\n";
  out += "         Spazio libero: " + fmtSize(diskFree(d)) + " su " + fmtSize(diskCapacity(d)) + "\n";
  t.write(out);
}

void del(Term& t, const std::string& name) {
  auto files = filesOf(*t.dev);
  auto it = std::find_if(files.begin(), files.end(), [&](const HostFile& f) { return f.name == name; });
  if (it == files.end()) {
    t.print("Could Not Find " + name);
    return;
  }
  files.erase(it);
  filesSet(*t.dev, files);
  hook("change");
}

void fsutil(Term& t, const std::vector<std::string>& w) {
  if (w.size() < 5 || lc(w[1]) != "file" || lc(w[2]) != "createnew") {
    t.print(kFsUsage);
    return;
  }
  const auto& name = w[3];
  std::string sizeText;
  for (size_t k = 4; k < w.size(); ++k) sizeText += (k > 4 ? " " : "") + w[k];
  auto size = parseSize(sizeText);
  if (!size) {
    t.print(kFsUsage);
    return;
  }
  if (name.find_first_of("/\\") != std::string::npos) {
    t.print("Il nome non può contenere barre.");
    return;
  }
  Device& d = *t.dev;
  auto files = filesOf(d);
  auto it = std::find_if(files.begin(), files.end(), [&](const HostFile& f) { return f.name == name; });
  long long old = it == files.end() ? 0 : it->size;
  long long free = diskFree(d);
  if (*size - old > free) {
    t.print("Errore: spazio su disco insufficiente (liberi " + fmtSize(free) + ").");
    return;
  }
  HostFile f{name, *size, {}};
  if (it == files.end()) files.push_back(f);
  else *it = f;
  filesSet(d, files);
  hook("change");
  t.print("File " + name + " creato (" + fmtSize(*size) + ").");
}

// The FTP client asks its questions; the login request needs the FTP
// service and the transport, so the connection does not open yet.
void ftp(Term& t, const std::vector<std::string>& w) {
  if (w.size() < 2) {
    t.print("Uso: ftp <indirizzo o nome del server>");
    return;
  }
  const auto server = w[1];
  uint32_t ip;
  if (!byName(t, server, "ftp: " + server + ": Unknown host", ip)) return;
  t.print("Connected to " + server + ".");
  t.ask = Ask{"User (" + server + ":(none)): ", true, [](Term& t, const std::string&) {
                t.ask = Ask{"Password: ", false,
                            [](Term& t, const std::string&) { t.print("ftp: connect: Network is unreachable"); }};
              }};
}

void hostExec(Term& t, const std::string& line) {
  auto w = toks(line);
  if (w.empty()) return;
  auto cmd = base::jsLower(w[0]);
  bool arg = w.size() > 1;
  auto has = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return cmd == n; });
  };

  if (has({"help", "?"})) return printHelp(t, "generic");
  if (has({"cls", "clear"})) return t.clear();
  bool v6 = cmd == "ipv6" ||
            (has({"ping", "tracert", "traceroute"}) && arg &&
             (w[1].find(':') != std::string::npos || (w[1] == "-6" && w.size() > 2))) ||
            (cmd == "nslookup" && arg && (lc(w[1]) == "-type=aaaa" || lc(w[1]) == "-q=aaaa"));
  if (!hostReady(v6 ? "ipv6" : cmd)) return notYet(t, cmd);
  if (cmd == "ping" && arg) return ping(t, w);
  if (has({"tracert", "traceroute"}) && arg) return tracert(t, w);
  if (cmd == "nslookup") return nslookup(t, w);
  if (cmd == "tcptest") return tcptest(t, w);
  if (cmd == "curl" && arg) return curl(t, w);
  if (cmd == "arp") return arp(t, w);
  if (cmd == "ifconfig" || (cmd == "ip" && arg && (w[1][0] == 'a' || w[1][0] == 'A'))) {
    t.write(adapterReport(*t.dev));
    return;
  }
  if (cmd == "ipconfig") return ipconfig(t, w);
  if (cmd == "ftp") return ftp(t, w);
  if (has({"dir", "ls"}) && !arg) return dir(t);
  if (has({"del", "rm", "erase"}) && arg) return del(t, w[1]);
  if (cmd == "fsutil") return fsutil(t, w);
  notRecognized(t, w[0]);
}

}  // namespace

bool hostReady(std::string_view cmd) {
  // IPv6, the VPN client, cameras, shares, Modbus, MQTT, SSH and printing
  // come with their services.
  static const std::set<std::string_view> kLater = {"ipv6", "vpn",           "rtsp",          "smb",
                                                    "ssh",  "mosquitto_pub", "mosquitto_sub", "modbus",
                                                    "onvif", "print"};
  return !kLater.contains(cmd);
}

const Dialect HOSTSH{"HOSTSH", hostInit, hostBanner, hostPrompt, hostExec};

}  // namespace velicora::cli
