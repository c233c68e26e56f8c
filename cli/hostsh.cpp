/*
 * Implements a simulated host command prompt, from the adapter report to an interactive FTP
 * client. hostExec splits a line into words and picks a handler, which reads or changes the
 * terminal's Device and prints through Term. Handlers that wait for the network mark the terminal
 * busy, give the engine a callback and return, so the rest of the command runs when the answer
 * comes. A shared live flag lets Ctrl+C cancel each wait, and callbacks capture copies because the
 * word list is gone by then. The FTP client survives from line to line by setting t.ask anew, and
 * those callbacks own its session.
 */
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
#include "engine/services/dns.hpp"
#include "engine/services/web.hpp"
#include "engine/radio.hpp"
#include "base/utf16.hpp"

namespace velicora::cli {

using namespace velicora::engine;

// ---- adapter report ----

namespace {

// Gives the address in the Windows form, upper case with dashes, or an empty string when the
// device has no MAC stored for that interface.
std::string macText(const Device& d, std::string_view ifn) {
  auto* m = d.macs.find(ifn);
  if (!m) return {};
  auto s = m->str();
  std::replace(s.begin(), s.end(), ':', '-');
  for (auto& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

// Pads the label with alternating dots and blanks to 33 UTF-16 units, so the colons line up.
// "Subnet Mask" (11 units) ends on a blank by itself; "IPv4 Address" (12) would end on a dot,
// which is turned into a blank. A longer label is cut.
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

// A missing client state counts as still waiting. "rel" reads as a plain Yes because DHCP stays
// enabled even though no lease is being sought.
std::string dhcpRow(const Device& d, const std::string& ifn, bool on) {
  if (!on) return "No";
  auto* st = dhOf(d, ifn);
  if (st && (st->state == "bound" || st->state == "rel")) return "Yes";
  return st && st->state == "fail" ? "Yes  (nessun server ha risposto)" : "Yes  (in attesa...)";
}

}  // namespace

std::string adapterReport(const Device& d) {
  std::string out = "\n";
  // The wired card is recognised by the name eth0 and the others by their radio type; interfaces
  // that are neither, such as a plain second port, are left out of the report.
  for (auto& [name, ic] : d.cfg.ifs) {
    bool eth = name == "eth0";
    bool wifi = !eth && ic.radio && *ic.radio == "wifi";
    bool cell = !eth && ic.radio && *ic.radio == "cell";
    if (!eth && !wifi && !cell) continue;
    out += eth ? "Ethernet adapter " + name + ":\n" : wifi ? "Wireless LAN adapter " + name + ":\n"
                                                            : "Mobile broadband adapter " + name + ":\n";
    out += "\n";
    // A radio that is off gets the media state alone, with no address rows, and the loop moves on
    // to the next card.
    if (!eth && !radioOn(d, name)) {
      out += row("Media State", airplane(d) ? "Airplane mode" : "Radio off");
      out += "\n";
      continue;
    }
    // A null tx means the radio is not associated; the rows below then tell "never configured"
    // (empty ssid or op) from "configured but not connected".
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
    // The wired card takes its gateway and DNS from the device-wide settings, while each radio
    // carries its own.
    if (eth) out += addrRows(ic.ip, ic.plen(), d.cfg.gw, d.cfg.dns);
    else out += addrRows(ic.ip, ic.plen(), ic.gw, ic.dns);
    out += "\n";
  }
  return out;
}

// ---- the shell ----

namespace {

// Empty on purpose: the shell remembers nothing between lines. A running FTP client keeps its
// session in the callbacks of t.ask instead.
struct HostSt {};

std::string comma(std::string s) { return base::decimalComma(std::move(s)); }

const char* const kNoDns =
    "Nessun server DNS configurato: usa un indirizzo IP oppure imposta il DNS (ipconfig <ip> <maschera> <gateway> "
    "<dns>).";
const char* const kIpUsage = "Indirizzo o maschera non validi. Uso: ipconfig <ip> <maschera> [gateway] [dns]";
const char* const kFsUsage = "Uso: fsutil file createnew <nome> <dimensione>   (in byte, oppure 250k, 12m, 2g)";
// Example address of the laboratory's web server.
const char* const kWebExample = "http://web.lab/";

// The first "os" entry of the spec decides: an empty value or one starting with lower-case "win"
// means Windows, anything else the Linux look. A device with no such entry counts as Windows.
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

// Holds the terminal busy until the engine's answer; Ctrl+C discards it.
template <class R>
std::function<void(const R&)> busyUntil(Term& t, std::function<void(Term&, const R&)> then) {
  // The flag is shared by the cancel handler and the returned callback. Either one clears it, so
  // an answer after Ctrl+C, or a second answer, does nothing.
  auto live = std::make_shared<bool>(true);
  t.wait([live] { *live = false; });
  // A weak pointer, so that a request still under way does not keep a closed terminal in memory.
  std::weak_ptr<Term> wt = t.shared_from_this();
  return [live, wt, then = std::move(then)](const R& r) {
    auto tp = wt.lock();
    if (!*live || !tp || !tp->alive()) return;
    *live = false;
    // The wait ends before `then` runs, because `then` may start another wait or set a prompt; the
    // FTP transfers chain their steps this way.
    tp->done();
    then(*tp, r);
  };
}

// A dotted address goes on at once; a name keeps the terminal busy until
// the DNS answers, then goes on with the address or prints `notFound`.
void byName(Term& t, const std::string& target, const std::string& notFound, std::function<void(Term&, uint32_t)> go) {
  // The numeric case calls `go` right here, before the function returns; with a name it runs later
  // from the engine's callback. `go` must therefore work in both cases and capture by value.
  if (auto v = ip2int(target)) return go(t, *v);
  if (!hostDns(*t.dev)) return t.print(kNoDns);
  resolveName(*t.dev, target, busyUntil<Resolved>(t, [notFound, go](Term& t, const Resolved& r) {
                if (r.ok) return go(t, r.ip);
                t.print(r.err == "nodns" ? std::string(kNoDns) : notFound);
              }));
}

// Needs w[1], which hostExec checks before the call. The typed name travels along only when it was
// not already an address, so the output can show both; otherwise an empty string is passed.
void ping(Term& t, const std::vector<std::string>& w) {
  const auto& target = w[1];
  bool named = !ip2int(target);
  byName(t, target, "Ping request could not find host " + target + ". Please check the name and try again.",
         [target, named](Term& t, uint32_t ip) { cliPing(t, I(ip), "win", 4, named ? target : ""); });
}

void tracert(Term& t, const std::vector<std::string>& w) {
  const auto& target = w[1];
  bool named = !ip2int(target);
  byName(t, target, "Unable to resolve target system name " + target + ".",
         [target, named](Term& t, uint32_t ip) { cliTrace(t, I(ip), "win", named ? target : ""); });
}

void nslookup(Term& t, const std::vector<std::string>& w) {
  // Index of the word holding the name: 1 normally, 2 after an MX switch. "nslookup -type=mx"
  // alone has two words, so w.size() <= at holds and the usage is printed.
  size_t at = 1;
  bool mx = false;
  if (w.size() > 1) {
    auto o = lc(w[1]);
    if (o == "-type=mx" || o == "-q=mx") at = 2, mx = true;
  }
  if (w.size() <= at) {
    t.print("Uso: nslookup [-type=mx] <nome>");
    return;
  }
  auto dns = hostDns(*t.dev);
  if (!dns) {
    t.print("*** Nessun server DNS configurato. Impostalo nella scheda Configurazione oppure con: ipconfig <ip> "
            "<maschera> <gateway> <dns>");
    return;
  }
  const auto name = w[at];
  const auto server = I(dns);
  dnsQuery(*t.dev, name, mx ? DnsType::MX : DnsType::A,
           busyUntil<DnsResult>(t, [name, server, mx](Term& t, const DnsResult& r) {
             // A non-existent domain is a real answer from the server and is printed under the
             // server's heading below. Every other failure is reported as a timeout.
             if (!r.ok && r.err != "nxdomain") {
               t.print("DNS request timed out.");
               t.print("*** Request to " + server + " timed-out");
               t.print();
               return;
             }
             t.print("Server:  " + server);
             t.print("Address: " + server);
             t.print();
             if (!r.ok) t.print("*** " + server + " can't find " + name + ": Non-existent domain");
             else if (mx) t.print(name + "\tMX preference = 10, mail exchanger = " + r.value);
             else {
               t.print("Name:    " + name);
               t.print("Address: " + r.value);
             }
             t.print();
           }));
}

// Runs a web fetch with the terminal busy; `fn` gets the answer unless the
// command was interrupted or the terminal has gone.
void fetch(Term& t, const std::string& url, std::function<void(Term&, const HttpResult&)> fn) {
  auto live = std::make_shared<bool>(true);
  // The wait is set up before the request goes out, so even an immediate answer finds the terminal
  // busy and the flag in place.
  t.wait([live] { *live = false; });
  std::weak_ptr<Term> wt = t.shared_from_this();
  httpGet(*t.dev, url, [wt, live, fn = std::move(fn)](const HttpResult& r) {
    auto tp = wt.lock();
    if (!*live || !tp || !tp->alive()) return;
    *live = false;
    // Here the callback runs before done(), the reverse of busyUntil. That suits callbacks that
    // only print, as those of curl and tcptest do; one that starts a new wait or a prompt belongs
    // with busyUntil.
    fn(*tp, r);
    tp->done();
  });
}

void curl(Term& t, const std::vector<std::string>& w) {
  // Parsed here to reject a malformed URL before any traffic and to have host and port at hand for
  // the error messages; the fetch itself is given the text as typed.
  auto u = parseUrl(w[1]);
  if (!u) {
    t.print(std::string("curl: (3) URL non valido. Esempio: curl ") + kWebExample);
    return;
  }
  fetch(t, w[1], [u = *u](Term& t, const HttpResult& r) {
    if (r.ok) {
      t.print("HTTP/1.1 " + std::to_string(r.res->status) + " " + r.res->reason);
      t.print("Server: " + r.res->server);
      t.print("Content-Type: " + r.res->ctype);
      t.print();
      t.print(r.res->body);
      t.print();
      return;
    }
    std::string to = u.host + " port " + std::to_string(u.port) + ": ";
    // The order matters: a missing DNS server is tested by its error before the general "dns"
    // stage, which would otherwise give the less precise message.
    if (r.err == "nodns") t.print("curl: (6) Could not resolve host: nessun server DNS configurato");
    else if (r.stage == "dns") t.print("curl: (6) Could not resolve host: " + u.host);
    else if (r.err == "refused") t.print("curl: (7) Failed to connect to " + to + "Connection refused");
    else if (r.err == "timeout") t.print("curl: (28) Failed to connect to " + to + "Timed out");
    else t.print("curl: (7) Failed to connect to " + to + "No route to host");
  });
}

// What the test download's statistics say, in three lines.
void tcptestReport(Term& t, const HttpResult& r) {
  // Dereferences r.tcp, so the result must carry TCP statistics; tcptest calls this only for a
  // successful fetch with status 200.
  const TcpStats& s = *r.tcp;
  double secs = std::max(r.ms / 1000, 0.001);
  t.print("Ricevuti " + std::to_string(s.bytes) + " byte in " + std::to_string(s.rx) + " segmenti · tempo " +
          comma(toFixed(secs, 1)) +
          " s (tempo della simulazione, dove ogni salto dura 0,15 s: non è una misura di velocità)");
  t.print("Segmenti ritrasmessi dal server e arrivati: " + std::to_string(s.rtxRx) +
          " · arrivati fuori ordine: " + std::to_string(s.oooRx) + " · arrivati due volte: " + std::to_string(s.dupRx));
  // With losses switched off the counters cannot teach anything, so that case is explained first.
  // Otherwise either a retransmitted or an out-of-order segment is taken as the sign of a loss.
  if (!W.opts.loss)
    t.print("Le perdite sono disattivate: nessun segmento va perso. Si attivano con la casella «Perdite» sopra "
            "l'elenco degli eventi.");
  else if (s.rtxRx > 0 || s.oooRx > 0)
    t.print("Qualche segmento si è perso per strada: TCP se n'è accorto e lo ha rimandato. Nell'Analizzatore i "
            "segmenti rimandati sono marcati «ritrasmissione».");
  else
    t.print("Nessuna perdita in questo trasferimento. Con le perdite stimate è il caso più comune: per vederle, forza "
            "un disturbo su un cavo (clic destro sul cavo).");
}

void tcptest(Term& t, const std::vector<std::string>& w) {
  if (w.size() < 2) {
    t.print("Uso: tcptest <server web> [kB]   scarica dati di prova (da 1 a 256 kB, 32 se non indicato) e conta "
            "segmenti e ritrasmissioni");
    return;
  }
  // The default stays when the second argument is not a plain number. The limit of nine digits
  // keeps std::stoll from overflowing and throwing.
  long long kb = 32;
  if (w.size() > 2 && !w[2].empty() && w[2].size() <= 9 && w[2].find_first_not_of("0123456789") == std::string::npos)
    kb = std::stoll(w[2]);
  // Out-of-range sizes are pulled to the nearest bound instead of being refused: 0 becomes 1 and
  // 999 becomes 256.
  kb = std::clamp(kb, 1LL, 256LL);
  // Division rounded up, so a partly filled last segment counts: 32 kB is 32768 bytes, which in
  // segments of 1460 bytes makes 22 full ones and a remainder, hence 23.
  long long n = (kb * 1024 + MSS - 1) / MSS;
  const auto& server = w[1];
  t.print("Scarico " + std::to_string(kb) + " kB di prova da " + server + " (HTTP, porta 80): " + std::to_string(n) +
          " segmenti da 1460 byte al massimo...");
  // The server is pasted into the URL unchecked by this function, so text that makes no valid URL
  // comes back as "badurl" and is reported as an unresolved name.
  fetch(t, "http://" + server + "/prova?kb=" + std::to_string(kb), [server](Term& t, const HttpResult& r) {
    if (r.ok && r.res->status != 200)
      t.print("tcptest: il server ha risposto " + std::to_string(r.res->status) + " " + r.res->reason);
    else if (r.ok) tcptestReport(t, r);
    else if (r.stage == "dns" || r.err == "badurl") t.print("tcptest: nome non risolto (" + server + ")");
    else if (r.err == "refused") t.print("tcptest: connessione rifiutata: su quel dispositivo non c'è un server web attivo");
    else if (r.err == "timeout")
      t.print("tcptest: tempo scaduto: la connessione non si è aperta o si è interrotta dopo troppe ritrasmissioni");
    else t.print("tcptest: destinazione non raggiungibile");
  });
}

void arp(Term& t, const std::vector<std::string>& w) {
  Device& d = *t.dev;
  // "-d" empties the whole table, whatever follows it. Any other argument, "-a" included, falls
  // through to the listing.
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
  // A null client is not waiting, and neither is one that is bound, released or failed. Renewal
  // therefore ends on failure as well as on success.
  auto waiting = [](const DhState* st) { return st && (st->state == "disc" || st->state == "req"); };
  if (waiting(d.dh.get())) return true;
  for (auto& [name, st] : d.dhw)
    if (waiting(st.get())) return true;
  return false;
}

// Looks again every 200 ms and re-arms itself while a client is pending, then prints the report
// and frees the terminal. The same flag is passed through every round, so one Ctrl+C stops the
// chain.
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
    // Renewing turns DHCP on for the wired card even if it had a static address; the wireless
    // cards below must already want it.
    d.cfg.dhcp = true;
    dhcpStart(d, "eth0");
  }
  // The names are gathered first so that dhcpStart does not run while d.cfg.ifs is being iterated.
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
  // Concerns the wired card only: without eth0, or with DHCP off or never set, there is nothing to
  // release.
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
    dnsFlush(d);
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
  // Every argument has been parsed into locals by now, so one bad value leaves the whole
  // configuration untouched.
  if (!ok) {
    t.print(kIpUsage);
    return;
  }
  d.cfg.dns = dns;
  eth->ip = *ip;
  eth->len = *len;
  d.cfg.gw = gw;
  // A manual address excludes the DHCP client: the mode is switched off and its state dropped.
  // cfgChanged comes last, when all the new values are in place.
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
    // The origin is set only on files fetched with the FTP client, where it is the server as the
    // user typed it; fsutil leaves it empty.
    if (!f.from.empty()) out += "   (scaricato da " + f.from + ")";
    out += "\n";
    total += f.size;
  }
  out += lpad((long long)files.size(), 8) + " File " + lpad(dots(total), 16) + " byte\n";
  out += "         Spazio libero: " + fmtSize(diskFree(d)) + " su " + fmtSize(diskCapacity(d)) + "\n";
  t.write(out);
}

void del(Term& t, const std::string& name) {
  // Works on a local list: the change counts only once filesSet stores it, and the "change" hook
  // is raised after that. Names must match exactly, case included.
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
  // The remaining words are joined with blanks, so a size typed in two parts, such as "250 k",
  // reaches parseSize as one text.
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
  // Creating over an existing name replaces the file, so its old size counts as available: with
  // 100 bytes free and an old file of 80, a new one of 150 needs only 70 more and fits.
  long long old = it == files.end() ? 0 : it->size;
  long long free = diskFree(d);
  if (*size - old > free) {
    t.print("Errore: spazio su disco insufficiente (liberi " + fmtSize(free) + ").");
    return;
  }
  // The empty third field clears the origin, so a downloaded file replaced here is no longer
  // listed as downloaded.
  HostFile f{name, *size, {}};
  if (it == files.end()) files.push_back(f);
  else *it = f;
  filesSet(d, files);
  hook("change");
  t.print("File " + name + " creato (" + fmtSize(*size) + ").");
}

// ---- the FTP client ----

// The session while the client runs: the server, the name typed, the login
// and the remote folder.
struct FtpSession {
  uint32_t ip = 0;
  // An empty sid means not logged in, and ftpLine then refuses the file commands. cwd follows the
  // folder reported by the server and goes out with each request.
  std::string host, sid, cwd = "/";
};
using FtpPtr = std::shared_ptr<FtpSession>;

// Declared ahead because ftpPrompt and ftpLine call each other.
void ftpLine(Term& t, const FtpPtr& s, const std::string& line);

// Keeps the client running: a path that should return to the user has to end here, and one that
// sets no new question ends the client. The flag in Ask is true for commands and user names, false
// for passwords.
void ftpPrompt(Term& t, const FtpPtr& s) {
  t.ask = Ask{"ftp> ", true, [s](Term& t, const std::string& line) { ftpLine(t, s, line); }};
}

// Any error other than a refusal or a missing route is shown as a timeout.
void ftpConnErr(Term& t, const std::string& err) {
  if (err == "refused") return t.print("ftp: connect: Connection refused (il servizio FTP del server è spento?)");
  if (err == "noroute") return t.print("ftp: connect: Network is unreachable");
  t.print("ftp: connect: Connection timed out");
}

void ftpCode(Term& t, const FtpReply& r) { t.print(std::to_string(r.code) + " " + r.text); }

// One request with the terminal busy; Ctrl+C drops the answer and, as no
// prompt follows, ends the client.
void ftpSend(Term& t, const FtpPtr& s, FtpRequest q, std::function<void(Term&, const FtpResult&)> then) {
  // Session and folder are stamped here, at the moment of sending, so callers never fill them in.
  q.sid = s->sid;
  q.cwd = s->cwd;
  ftpReq(*t.dev, s->ip, q, busyUntil<FtpResult>(t, std::move(then)));
}

FtpRequest ftpCmd(FtpCmd cmd, std::string arg = {}) {
  FtpRequest q;
  q.cmd = cmd;
  q.arg = std::move(arg);
  return q;
}

// The login; the first one ends the client when the server cannot be reached.
void ftpUser(Term& t, const FtpPtr& s, const std::string& typed, const std::string& pass, bool first) {
  FtpRequest q = ftpCmd(FtpCmd::USER);
  q.user = trim(typed);
  // A blank user name, including a bare "user" command, logs in as the anonymous user.
  if (q.user.empty()) q.user = std::string(kFtpAnon);
  q.pass = pass;
  ftpSend(t, s, q, [s, first](Term& t, const FtpResult& r) {
    // r.ok tells whether an answer arrived at all; whether the server accepted the login is in the
    // reply code, where 230 means logged in.
    if (!r.ok) {
      ftpConnErr(t, r.err);
      if (!first) ftpPrompt(t, s);
      return;
    }
    bool in = r.reply.code == 230;
    // A refused login also drops any earlier session, while the folder is left as it was. The
    // prompt still returns, so "user" can be tried again.
    s->sid = in ? r.reply.sid : std::string();
    if (in) s->cwd = r.reply.cwd.empty() ? "/" : r.reply.cwd;
    if (!first) ftpCode(t, r.reply);
    else if (in) {
      if (!r.reply.banner.empty()) t.print(r.reply.banner);
      t.print("331 Please specify the password.");
      ftpCode(t, r.reply);
    } else {
      ftpCode(t, r.reply);
      t.print("Login failed.");
    }
    ftpPrompt(t, s);
  });
}

// A control command whose reply is printed as it is.
void ftpSimple(Term& t, const FtpPtr& s, FtpRequest q) {
  ftpSend(t, s, std::move(q), [s](Term& t, const FtpResult& r) {
    if (!r.ok) ftpConnErr(t, r.err);
    else {
      // Only a reply that names a folder moves the session; an empty cwd leaves the current one in
      // place.
      if (!r.reply.cwd.empty()) s->cwd = r.reply.cwd;
      ftpCode(t, r.reply);
    }
    ftpPrompt(t, s);
  });
}

void ftpList(Term& t, const FtpPtr& s, const std::string& folder) {
  ftpSend(t, s, ftpCmd(FtpCmd::LIST, folder), [s](Term& t, const FtpResult& r) {
    if (!r.ok) {
      ftpConnErr(t, r.err);
      return ftpPrompt(t, s);
    }
    if (r.reply.list) {
      std::string out = "150 Here comes the directory listing.\n";
      // Thirteen blanks stand where files have their size, which is padded to the same width, so
      // the names line up.
      for (auto& d : r.reply.list->dirs) out += "drwxr-xr-x " + std::string(13, ' ') + " " + d + "/\n";
      for (auto& f : r.reply.list->files) out += "-rw-r--r-- " + lpad((long long)f.size, 13) + " " + f.name + "\n";
      t.write(out);
    }
    ftpCode(t, r.reply);
    ftpPrompt(t, s);
  });
}

// The end of a transfer: the terminal stays busy for the time the bytes
// take, then `finish` runs. Ctrl+C meanwhile ends the client.
void ftpHold(Term& t, long long size, std::function<void(Term&)> finish) {
  auto live = std::make_shared<bool>(true);
  t.wait([live] { *live = false; });
  after(ftpBusyMs(size), t.later([live, finish = std::move(finish)](Term& t) {
    if (!*live) return;
    *live = false;
    // The terminal is freed before `finish`, which sets the next prompt. After Ctrl+C `finish`
    // never runs, so an interrupted download is not saved.
    t.done();
    finish(t);
  }));
}

// The rate is worked out from the seconds as shown.
std::string ftpRate(long long size, const char* verb) {
  // Dividing by the rounded text keeps the line consistent: 250000 bytes in a third of a second
  // show 0.33 seconds and 757.58 Kbytes/sec, not 750.00.
  std::string secs = toFixed(ftpSecs(size), 2);
  return "ftp: " + std::to_string(size) + " bytes " + verb + " in " + secs + "Seconds " +
         toFixed(double(size) / 1000 / std::strtod(secs.c_str(), nullptr), 2) + "Kbytes/sec.";
}

// The data request of a transfer whose control reply was 150; `done` runs
// once the bytes have arrived.
void ftpData(Term& t, const FtpPtr& s, const FtpReply& ctl, const std::string& op, const std::string& arg,
             std::optional<int64_t> size, std::function<void(Term&, long long)> done) {
  t.print("200 PORT command successful.");
  ftpCode(t, ctl);
  FtpRequest q = ftpCmd(op == "retr" ? FtpCmd::RETR : FtpCmd::STOR, arg);
  q.data = true;
  q.op = op;
  q.size = size;
  // The server's size wins, then the one passed in, then 0. `done` prints its lines before the
  // prompt is set, and each failure returns to the prompt without calling it.
  ftpSend(t, s, q, [s, size, done = std::move(done)](Term& t, const FtpResult& r) {
    if (!r.ok) {
      ftpConnErr(t, r.err);
      return ftpPrompt(t, s);
    }
    if (!r.reply.ok) {
      t.print("426 Connection closed; transfer aborted.");
      return ftpPrompt(t, s);
    }
    long long bytes = r.reply.size.value_or(size.value_or(0));
    ftpHold(t, bytes, [s, bytes, done](Term& t) {
      done(t, bytes);
      ftpPrompt(t, s);
    });
  });
}

// Cuts after the last slash of either kind, so "docs/a.txt" is stored locally as "a.txt".
std::string lastPart(const std::string& path) {
  auto sl = path.find_last_of("/\\");
  return sl == std::string::npos ? path : path.substr(sl + 1);
}

// Takes two requests: the first RETR must be answered with 150 and brings the size, so disk space
// can be checked before ftpData asks for the content.
void ftpGet(Term& t, const FtpPtr& s, const std::string& remote) {
  ftpSend(t, s, ftpCmd(FtpCmd::RETR, remote), [s, remote](Term& t, const FtpResult& r) {
    if (!r.ok) {
      ftpConnErr(t, r.err);
      return ftpPrompt(t, s);
    }
    if (r.reply.code != 150) {
      ftpCode(t, r.reply);
      return ftpPrompt(t, s);
    }
    auto local = lastPart(remote);
    long long size = r.reply.size.value_or(0);
    auto files = filesOf(*t.dev);
    auto it = std::find_if(files.begin(), files.end(), [&](const HostFile& f) { return f.name == local; });
    long long free = diskFree(*t.dev);
    // A local file of the same name will be replaced, so its size is deducted from the space
    // needed.
    if (size - (it == files.end() ? 0 : it->size) > free) {
      ftpCode(t, r.reply);
      t.print("ftp: spazio insufficiente su questo dispositivo: servono " + fmtSize(size) + ", liberi " + fmtSize(free) +
              ". Trasferimento annullato.");
      return ftpPrompt(t, s);
    }
    ftpData(t, s, r.reply, "retr", remote, std::nullopt, [s, local](Term& t, long long bytes) {
      // The list is read again, since simulated time has passed since the space check and the
      // older copy could undo changes made meanwhile.
      auto files = filesOf(*t.dev);
      HostFile f{local, bytes, s->host};
      auto it = std::find_if(files.begin(), files.end(), [&](const HostFile& x) { return x.name == local; });
      if (it == files.end()) files.push_back(f);
      else *it = f;
      filesSet(*t.dev, files);
      hook("change");
      t.print("226 Transfer complete.");
      t.print(ftpRate(bytes, "received"));
    });
  });
}

// The file is looked up locally before the server is contacted. Its size is taken once and
// announced in both the STOR command and the data request.
void ftpPut(Term& t, const FtpPtr& s, const std::string& name) {
  auto files = filesOf(*t.dev);
  auto it = std::find_if(files.begin(), files.end(), [&](const HostFile& f) { return f.name == name; });
  if (name.empty() || it == files.end()) {
    t.print((name.empty() ? std::string("(nessun nome)") : name) +
            ": File not found. I file di questo dispositivo si vedono con !dir");
    return ftpPrompt(t, s);
  }
  long long size = it->size;
  FtpRequest q = ftpCmd(FtpCmd::STOR, name);
  q.size = size;
  ftpSend(t, s, q, [s, name, size](Term& t, const FtpResult& r) {
    if (!r.ok) {
      ftpConnErr(t, r.err);
      return ftpPrompt(t, s);
    }
    if (r.reply.code != 150) {
      ftpCode(t, r.reply);
      return ftpPrompt(t, s);
    }
    ftpData(t, s, r.reply, "stor", name, size, [](Term& t, long long bytes) {
      t.print("226 Transfer complete.");
      t.print(ftpRate(bytes, "sent"));
    });
  });
}

// Runs one line of the client. Only the first argument is used, and apart from "bye" and "user"
// each branch ends in ftpPrompt, directly or in the callback of its request.
void ftpLine(Term& t, const FtpPtr& s, const std::string& line) {
  auto w = toks(line);
  if (w.empty()) return ftpPrompt(t, s);
  auto cmd = base::jsLower(w[0]);
  const std::string arg = w.size() > 1 ? w[1] : std::string();
  auto is = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return cmd == n; });
  };
  if (is({"bye", "quit", "exit"})) return t.print("221 Goodbye.");
  if (is({"help", "?"})) {
    t.print("Comandi: ls | dir    cd <cartella>    pwd    get <file>    put <file>    delete <file>    mkdir <cartella>    "
            "rmdir <cartella>");
    t.print("         !dir (file di questo dispositivo)    user <nome>    bye");
    return ftpPrompt(t, s);
  }
  if (is({"!dir", "lls", "!ls"})) {
    dir(t);
    return ftpPrompt(t, s);
  }
  if (cmd == "user") {
    t.ask = Ask{"Password: ", false, [s, arg](Term& t, const std::string& pass) { ftpUser(t, s, arg, pass, false); }};
    return;
  }
  // Checked before dispatch so that a file command without a login gets the hint about "user".
  // Unknown words skip this test and reach the invalid-command message.
  bool known = is({"pwd", "cd", "ls", "dir", "mkdir", "rmdir", "delete", "del", "get", "put"});
  if (known && s->sid.empty()) {
    t.print("Not connected. Scrivi «user <nome>» per riprovare l'accesso, «bye» per uscire.");
    return ftpPrompt(t, s);
  }
  if (cmd == "pwd") return ftpSimple(t, s, ftpCmd(FtpCmd::PWD));
  if (cmd == "cd") {
    if (arg.empty()) {
      t.print("Manca il nome.");
      return ftpPrompt(t, s);
    }
    return ftpSimple(t, s, ftpCmd(FtpCmd::CWD, arg));
  }
  if (is({"ls", "dir"})) return ftpList(t, s, arg);
  if (is({"mkdir", "rmdir", "delete", "del"})) {
    if (arg.empty()) {
      t.print("Manca il nome.");
      return ftpPrompt(t, s);
    }
    return ftpSimple(t, s, ftpCmd(cmd == "mkdir" ? FtpCmd::MKD : cmd == "rmdir" ? FtpCmd::RMD : FtpCmd::DELE, arg));
  }
  if (cmd == "get") {
    if (arg.empty()) {
      t.print("Uso: get <file>");
      return ftpPrompt(t, s);
    }
    return ftpGet(t, s, arg);
  }
  if (cmd == "put") return ftpPut(t, s, arg);
  t.print("?Invalid command. Scrivi help per l'elenco.");
  ftpPrompt(t, s);
}

// The client: the server resolved, the user and the password asked, then
// the login and the "ftp> " prompt until bye.
void ftp(Term& t, const std::vector<std::string>& w) {
  if (w.size() < 2) {
    t.print("Uso: ftp <indirizzo o nome del server>");
    return;
  }
  const auto server = w[1];
  byName(t, server, "ftp: " + server + ": Unknown host", [server](Term& t, uint32_t ip) {
    auto s = std::make_shared<FtpSession>();
    s->ip = ip;
    s->host = server;
    // Printed once the address is known, before any request to the server; whether it can be
    // reached shows only at the login after the password.
    t.print("Connected to " + server + ".");
    t.ask = Ask{"User (" + server + ":(none)): ", true, [s](Term& t, const std::string& user) {
                  t.ask = Ask{"Password: ", false,
                              [s, user](Term& t, const std::string& pass) { ftpUser(t, s, user, pass, true); }};
                }};
  });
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
  // Spots the IPv6 forms by a colon in the first argument, by "-6" followed by a target, or by an
  // AAAA query. Only ping and trace look for the colon, so a URL given to curl is not mistaken for
  // one.
  bool v6 = cmd == "ipv6" ||
            (has({"ping", "tracert", "traceroute"}) && arg &&
             (w[1].find(':') != std::string::npos || (w[1] == "-6" && w.size() > 2))) ||
            (cmd == "nslookup" && arg && (lc(w[1]) == "-type=aaaa" || lc(w[1]) == "-q=aaaa"));
  if (!hostReady(v6 ? "ipv6" : cmd)) return notYet(t, cmd);
  // Handlers that read w[1] are guarded by `arg`. A bare "ping" or "curl" therefore matches
  // nothing and ends in notRecognized, while nslookup, tcptest and ftp print their own usage.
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
  // Words the shell does not know at all also return true, so hostExec goes on and calls them
  // unrecognised. Enabling a listed command takes both its removal from the set and a branch in
  // hostExec.
  return !kLater.contains(cmd);
}

const Dialect HOSTSH{"HOSTSH", hostInit, hostBanner, hostPrompt, hostExec};

}  // namespace velicora::cli
