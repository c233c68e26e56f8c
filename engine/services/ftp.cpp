/*
 * Works out file sizes and disk room for simulated devices, and answers FTP requests from a
 * server's configuration, where a file is a folder, a name and a size, with no content. Paths go
 * through ftpPath before they are looked up or stored, so the folder and file lists hold absolute,
 * resolved paths that compare as plain strings. The server keeps no session: each request brings
 * back the session id and current folder, and ftpServe checks the user before handing over to
 * command or transfer. A download or upload takes two requests, first the command and then the
 * data request, and the upload checks run in both. The client side wraps one request in a TCP
 * exchange.
 */
#include "engine/services/ftp.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/num.hpp"
#include "base/utf16.hpp"
#include "engine/transport.hpp"
#include "engine/world.hpp"

namespace velicora::engine {

using base::jsRound;
using base::toFixed;

// ---- sizes, files and disk ----

namespace {

std::string lower(std::string_view s) { return base::jsLower(s); }

// Carriage return counts as blank, so text with CRLF line ends splits into the same words as text
// with plain newlines.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimView(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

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

// The first "<number> TB" or "<number> GB" of a specification text.
std::optional<double> sizeIn(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    // A number is tried only from its first digit. Without the test on the preceding character,
    // "512 GB" could be read again from its middle as "12 GB" after a failed attempt.
    if (s[i] < '0' || s[i] > '9' || (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')) continue;
    size_t j = i;
    auto n = readNumber(s, j);
    if (!n) continue;
    while (j < s.size() && s[j] == ' ') ++j;
    auto u = lower(s.substr(j, 2));
    if (u == "tb") return *n * 1e12;
    if (u == "gb") return *n * 1e9;
  }
  return std::nullopt;
}

// Server disks are model keys such as "ssd-1t" or "hdd-960g".
std::optional<double> serverDisk(const Device& d) {
  auto* hw = d.cfg.block("hw");
  if (!hw || !hw->is_object() || !(*hw)["disk"].is_string()) return std::nullopt;
  auto key = lower((*hw)["disk"].get<std::string>());
  // A number not followed by t or g is passed over and the scan goes on: in "m2-512g" the 2 is
  // followed by a dash, so the result comes from 512 and is 512e9. "ssd-1t" gives 1 * 1000 * 1e9,
  // that is 1e12 bytes.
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

std::string comma(std::string s) { return base::decimalComma(std::move(s)); }

}  // namespace

// Units are decimal, and the one decimal place goes away from 100 units up: 1500000 gives "1,5
// MB", 150000000 gives "150 MB". Kilobytes are always whole, so 245760 gives "246 kB".
std::string fmtSize(long long b) {
  double v = double(b);
  if (v >= 1e9) return comma(toFixed(v / 1e9, v >= 1e11 ? 0 : 1)) + " GB";
  if (v >= 1e6) return comma(toFixed(v / 1e6, v >= 1e8 ? 0 : 1)) + " MB";
  if (v >= 1e3) return toFixed(v / 1e3, 0) + " kB";
  return std::to_string(b) + " byte";
}

std::optional<long long> parseSize(std::string_view text) {
  auto s = trimView(text);
  size_t i = 0;
  auto n = readNumber(s, i);
  if (!n) return std::nullopt;
  while (i < s.size() && s[i] == ' ') ++i;
  auto unit = lower(s.substr(i));
  double mul = 1;
  if (!unit.empty()) {
    static const char* const kUnits[] = {"byte", "b", "kb", "k", "mb", "m", "gb", "g", "tb", "t"};
    // The whole unit must be in the list before its first letter picks the multiplier; otherwise
    // any word starting with k or m would pass as a unit. "1,5m" becomes 1.5 * 1e6 = 1500000, and
    // a bare number counts as bytes.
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
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
  // limit also keeps the cast below within range.
  if (!(v >= 0 && v <= 2e13)) return std::nullopt;
  return (long long)v;
}

// Reads the block defensively: an entry without a text name or a numeric size is skipped, a
// negative or non-finite size becomes 0, and sizes are capped at 2e13 so that the conversion to an
// integer cannot overflow.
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

// Replaces the whole block, so the caller must pass the full list, usually what filesOf returned
// with its change applied. The source is written only when there is one, and filesOf reads its
// absence as an empty string.
void filesSet(Device& d, const std::vector<HostFile>& files) {
  Json arr = Json::array();
  for (auto& f : files) {
    Json e{{"name", f.name}, {"size", f.size}};
    if (!f.from.empty()) e["from"] = f.from;
    arr.push_back(std::move(e));
  }
  d.cfg.ensureBlock("files", Json::array()) = std::move(arr);
}

// A server's hardware block is asked first. Then the specification is searched key by key in the
// order disk, mem, storage, and the first value with a readable size wins. A device that yields
// none gets 256 GB.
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

// The FTP files count even while the service is off, since only the presence of its block is
// tested. The result stops at 0 when the files exceed the nine tenths, and storWhy relies on it
// never being negative.
long long diskFree(const Device& d) {
  long long used = 0;
  if (d.cfg.ftpd)
    for (auto& f : d.cfg.ftpd->files) used += f.size;
  for (auto& f : filesOf(d)) used += f.size;
  long long free = jsRound(double(diskCapacity(d)) * 0.9) - used;
  return std::max(0LL, free);
}

// ---- configuration ----

std::string ftpPath(std::string_view cwd, std::string_view arg) {
  std::vector<std::string> parts;
  auto walk = [&](std::string_view p) {
    size_t at = 0;
    while (at <= p.size()) {
      size_t sl = p.find_first_of("/\\", at);
      if (sl == std::string_view::npos) sl = p.size();
      auto seg = p.substr(at, sl - at);
      at = sl + 1;
      if (seg.empty() || seg == ".") continue;
      if (seg == "..") {
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.emplace_back(seg);
    }
  };
  arg = trimView(arg);
  if (arg.empty() || (arg[0] != '/' && arg[0] != '\\')) walk(cwd);
  walk(arg);
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

namespace {

// The folder of a path and its last part.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  auto sl = path.rfind('/');
  return {sl == 0 ? std::string("/") : path.substr(0, sl), path.substr(sl + 1)};
}

// Names of the server's folders and files: what every disk accepts.
bool nameOk(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && std::none_of(n.begin(), n.end(), [](char c) {
    // The cast matters where char is signed: the bytes of accented letters in UTF-8 would be
    // negative there and be taken for control characters.
    return (unsigned char)c < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
  });
}

// Starts at 1 to step over the leading slash, so the root itself has no part to check and passes.
bool pathOk(const std::string& path) {
  size_t at = 1;
  while (at < path.size()) {
    size_t sl = path.find('/', at);
    if (sl == std::string::npos) sl = path.size();
    if (!nameOk(std::string_view(path).substr(at, sl - at))) return false;
    at = sl + 1;
  }
  return true;
}

// The root is never stored in the list, so it has to be accepted here by itself.
bool dirHas(const FtpdCfg& f, const std::string& dir) {
  return dir == "/" || std::find(f.dirs.begin(), f.dirs.end(), dir) != f.dirs.end();
}

// The pointer leads into the files vector and is good only until a file is added or erased. The
// pair of folder and name identifies a file, with case counting.
FtpFile* fileAt(FtpdCfg& f, const std::string& path) {
  auto [dir, name] = splitPath(path);
  for (auto& x : f.files)
    if (x.dir == dir && x.name == name) return &x;
  return nullptr;
}

// Folders are kept once each, with every folder above them.
void addDir(std::vector<std::string>& dirs, const std::string& path) {
  if (path == "/") return;
  addDir(dirs, splitPath(path).first);
  if (std::find(dirs.begin(), dirs.end(), path) == dirs.end()) dirs.push_back(path);
}

}  // namespace

// With a block already present it rebuilds both lists from normalised paths and leaves users and
// switches alone; without one it creates the sample content. Devices that are not servers get no
// block, which ftpServe has to allow for.
void ftpdDefaults(Device& d) {
  if (!d.typ().server) return;
  if (d.cfg.ftpd) {
    auto& f = *d.cfg.ftpd;
    std::vector<std::string> dirs;
    for (auto& x : f.dirs)
      if (auto p = ftpPath("/", x); p != "/") addDir(dirs, p);
    std::vector<FtpFile> files;
    for (auto& x : f.files) {
      // A name that holds slashes moves the file into the deeper folder: folder "/pub" with name
      // "a/b.txt" becomes "/pub/a" and "b.txt". The folder is then added to the list, so a stored
      // file does not sit in an unknown folder.
      auto path = ftpPath(ftpPath("/", x.dir), x.name);
      if (path == ftpPath("/", x.dir)) continue;  // no name
      std::tie(x.dir, x.name) = splitPath(path);
      addDir(dirs, x.dir);
      files.push_back(std::move(x));
    }
    f.dirs = std::move(dirs);
    f.files = std::move(files);
    return;
  }
  FtpdCfg f;
  f.users = {FtpUser{"studente", "ftp1", {}}};
  f.dirs = {"/pub"};
  f.files = {FtpFile{"/", "leggimi.txt", 1200, {}}, FtpFile{"/pub", "esercizio.pdf", 245760, {}}};
  d.cfg.ftpd = std::move(f);
}

namespace {

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> w;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && blank(line[k])) ++k;
    size_t j = k;
    while (j < line.size() && !blank(line[j])) ++j;
    if (j > k) w.emplace_back(line.substr(k, j - k));
    k = j;
  }
  return w;
}

// Calls fn(line number from 1, line) for every line of the text.
template <class F>
bool eachLine(std::string_view text, F fn) {
  size_t at = 0;
  for (int i = 1; at <= text.size(); ++i) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    if (!fn(i, text.substr(at, nl - at))) return false;
    at = nl + 1;
  }
  return true;
}

}  // namespace

FtpUsersLines ftpUsersParse(std::string_view text) {
  FtpUsersLines r;
  eachLine(text, [&](int i, std::string_view line) {
    auto w = words(line);
    if (w.empty()) return true;
    // The anonymous name is refused in any mix of case because login treats it as anonymous access
    // and would never compare the password given here.
    if (w.size() != 2 || base::sameIgnoringCase(w[0], kFtpAnon)) {
      r.why = "Riga " + std::to_string(i) + ": scrivi «utente password» (l'accesso anonimo ha la sua casella).";
      return false;
    }
    for (auto& u : r.users)
      if (u.user == w[0]) {
        r.why = "Riga " + std::to_string(i) + ": l'utente " + w[0] + " c'è già.";
        return false;
      }
    r.users.push_back(FtpUser{w[0], w[1], {}});
    return true;
  });
  // All or nothing: a refused text returns no users, so a partial list cannot be saved by mistake.
  if (r.why) r.users.clear();
  return r;
}

std::string ftpUsersText(const std::vector<FtpUser>& users) {
  std::string out;
  for (auto& u : users) out += (out.empty() ? "" : "\n") + u.user + " " + u.pass;
  return out;
}

FtpTreeLines ftpTreeParse(std::string_view text) {
  FtpTreeLines r;
  eachLine(text, [&](int i, std::string_view line) {
    auto w = words(line);
    if (w.empty()) return true;
    auto bad = [&] {
      r.why = "Riga " + std::to_string(i) +
              ": scrivi «cartella/» oppure «percorso/del/file dimensione», ad esempio «pub/esercizio.pdf 240k».";
      return false;
    };
    auto badName = [&](const std::string& p) {
      r.why = "Riga " + std::to_string(i) + ": " + p + " contiene caratteri che un nome non può avere (< > : \" | ? *).";
      return false;
    };
    if (w.size() == 1) {
      if (w[0].back() != '/') return bad();
      auto p = ftpPath("/", w[0]);
      if (p == "/") return bad();
      if (!pathOk(p)) return badName(p);
      addDir(r.dirs, p);
      return true;
    }
    std::string sizeText;
    // Everything after the first word is joined back as the size, which lets "film.mkv 2 GB" work.
    // It also means a path cannot contain spaces: in "my file.txt 3k" the size text would be
    // "file.txt 3k", which is refused.
    for (size_t k = 1; k < w.size(); ++k) sizeText += (k > 1 ? " " : "") + w[k];
    auto size = parseSize(sizeText);
    if (!size || w[0].back() == '/' || w[0].back() == '\\') return bad();
    auto [dir, name] = splitPath(ftpPath("/", w[0]));
    if (name.empty()) return bad();
    if (!pathOk(ftpPath(dir, name))) return badName(ftpPath(dir, name));
    for (auto& f : r.files)
      if (f.dir == dir && f.name == name) {
        r.why = "Riga " + std::to_string(i) + ": il file " + ftpPath(dir, name) + " c'è già.";
        return false;
      }
    addDir(r.dirs, dir);
    r.files.push_back(FtpFile{dir, name, *size, {}});
    return true;
  });
  // Checked once all lines are read, because a later line can turn an earlier file into a folder:
  // "pub 5k" is fine alone, but "pub/a.txt 1k" after it adds the folder "/pub".
  if (!r.why)
    for (auto& f : r.files)
      if (std::find(r.dirs.begin(), r.dirs.end(), ftpPath(f.dir, f.name)) != r.dirs.end()) {
        r.why = "Il nome " + ftpPath(f.dir, f.name) + " è sia una cartella sia un file.";
        break;
      }
  if (r.why) {
    r.dirs.clear();
    r.files.clear();
  }
  return r;
}

// Sizes are written as plain byte counts, not through fmtSize, so that ftpTreeParse reads back
// exactly the same numbers. The leading slash is dropped, and the parser puts it back.
std::string ftpTreeText(const FtpdCfg& f) {
  std::string out;
  auto line = [&](const std::string& s) { out += (out.empty() ? "" : "\n") + s; };
  for (auto& d : f.dirs) line(d.substr(1) + "/");
  for (auto& x : f.files) line(ftpPath(x.dir, x.name).substr(1) + " " + std::to_string(x.size));
  return out;
}

// ---- server ----

namespace {

FtpReply reply(int code, std::string text) {
  FtpReply r;
  r.code = code;
  r.text = std::move(text);
  return r;
}

// The user a session id names, when that user may still log in.
std::optional<std::string> sessionUser(const FtpdCfg& f, const std::string& sid) {
  auto colon = sid.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto user = sid.substr(colon + 1);
  if (user == kFtpAnon) return f.anon ? std::optional(user) : std::nullopt;
  for (auto& u : f.users)
    if (u.user == user) return user;
  return std::nullopt;
}

FtpReply login(Device& d, const FtpRequest& q) {
  auto& f = *d.cfg.ftpd;
  auto user = std::string(trimView(q.user));
  // Both names mean anonymous access, in any case, and the password is then not looked at. The
  // session id gets the one fixed spelling, because sessionUser and the write checks compare it
  // exactly.
  bool anon = base::sameIgnoringCase(user, kFtpAnon) || base::sameIgnoringCase(user, "ftp");
  bool ok = anon ? f.anon : std::any_of(f.users.begin(), f.users.end(), [&](const FtpUser& u) {
    return u.user == user && u.pass == q.pass;
  });
  FtpReply r = ok ? reply(230, "Login successful.") : reply(530, "Login incorrect.");
  r.banner = "220 Server FTP di " + d.cfg.hostname + " pronto.";
  r.ok = ok;
  if (ok) {
    r.sid = std::to_string(++W.pid) + ":" + (anon ? std::string(kFtpAnon) : user);
    r.cwd = "/";
  }
  return r;
}

// Lists direct children only: an entry belongs to the folder when its parent path equals it, so
// "/pub/a" shows up under "/pub" but not under "/".
FtpList listOf(const FtpdCfg& f, const std::string& dir) {
  FtpList l;
  for (auto& x : f.dirs)
    if (splitPath(x).first == dir) l.dirs.push_back(splitPath(x).second);
  for (auto& x : f.files)
    if (x.dir == dir) l.files.push_back(FtpEntry{x.name, x.size});
  return l;
}

std::string dq(const std::string& path) { return "\"" + path + "\""; }

// STOR's checks, asked again when the data arrives: the folder, and the
// room on the server's disk for what the file adds.
std::optional<FtpReply> storWhy(Device& d, const std::string& path, int64_t size) {
  auto& f = *d.cfg.ftpd;
  auto [dir, name] = splitPath(path);
  if (!nameOk(name) || !dirHas(f, dir) || dirHas(f, path)) return reply(553, "Could not create file.");
  auto* old = fileAt(f, path);
  long long free = diskFree(d);
  // Only the growth counts, since the old version is already part of the used space: replacing
  // 1200 bytes with 1500 needs 300 free. As free space is never below 0, replacing a file with one
  // of the same size or smaller passes even on a full disk.
  if (size - (old ? old->size : 0) > free)
    return reply(552, "Requested file action aborted: spazio insufficiente sul server (liberi " + fmtSize(free) + ").");
  return std::nullopt;
}

FtpReply command(Device& d, const FtpRequest& q, const std::string& user) {
  auto& f = *d.cfg.ftpd;
  bool anon = user == kFtpAnon;
  std::string cwd = ftpPath("/", q.cwd);
  // The folder comes from the client and may have been removed since the last reply; the session
  // then goes on from the root.
  if (!dirHas(f, cwd)) cwd = "/";
  std::string path = ftpPath(cwd, q.arg);
  // Captures cwd by reference, so a branch that changes it must do so before calling this for the
  // client to learn the new folder. CWD and RMD depend on that.
  auto withCwd = [&](FtpReply r) {
    r.cwd = cwd;
    return r;
  };
  bool writes = q.cmd == FtpCmd::MKD || q.cmd == FtpCmd::RMD || q.cmd == FtpCmd::DELE || q.cmd == FtpCmd::STOR;
  if (writes && anon) return withCwd(reply(550, "Permission denied."));
  switch (q.cmd) {
    case FtpCmd::USER: break;
    case FtpCmd::PWD: return withCwd(reply(257, dq(cwd) + " is the current directory"));
    case FtpCmd::CWD:
      if (!dirHas(f, path)) return withCwd(reply(550, "Failed to change directory."));
      cwd = path;
      return withCwd(reply(250, "Directory successfully changed."));
    case FtpCmd::LIST: {
      if (!dirHas(f, path)) return withCwd(reply(550, "Failed to open directory."));
      FtpReply r = withCwd(reply(226, "Directory send OK."));
      r.list = listOf(f, path);
      return r;
    }
    case FtpCmd::MKD: {
      auto [dir, name] = splitPath(path);
      // The parent must already exist, since nothing here creates it, and the path must be free
      // both as a folder and as a file. Together with the folder test in storWhy, this keeps one
      // path from being both.
      if (path == "/" || !nameOk(name) || !dirHas(f, dir) || dirHas(f, path) || fileAt(f, path))
        return withCwd(reply(550, "Create directory operation failed."));
      f.dirs.push_back(path);
      hook("change");
      return withCwd(reply(257, dq(path) + " created"));
    }
    case FtpCmd::RMD: {
      if (path == "/" || !dirHas(f, path)) return withCwd(reply(550, "Remove directory operation failed."));
      auto l = listOf(f, path);
      // Only an empty folder can go; otherwise its files and subfolders would remain in the lists
      // under a parent that no longer exists.
      if (!l.dirs.empty() || !l.files.empty())
        return withCwd(reply(550, "Remove directory operation failed: la cartella non è vuota."));
      std::erase(f.dirs, path);
      if (cwd == path) cwd = splitPath(path).first;
      hook("change");
      return withCwd(reply(250, "Remove directory operation successful."));
    }
    case FtpCmd::DELE: {
      auto* x = fileAt(f, path);
      if (!x) return withCwd(reply(550, "Delete operation failed."));
      f.files.erase(f.files.begin() + (x - f.files.data()));
      hook("change");
      return withCwd(reply(250, "Delete operation successful."));
    }
    // Sends only the announcement and the size. The transfer itself is a second request, answered
    // by transfer.
    case FtpCmd::RETR: {
      auto* x = fileAt(f, path);
      if (!x) return withCwd(reply(550, "Failed to open file."));
      FtpReply r = withCwd(reply(150, "Opening BINARY mode data connection for " + x->name + " (" +
                                          std::to_string(x->size) + " bytes)."));
      r.size = x->size;
      return r;
    }
    case FtpCmd::STOR: {
      if (auto why = storWhy(d, path, q.size.value_or(0))) return withCwd(*why);
      return withCwd(reply(150, "Ok to send data."));
    }
  }
  return withCwd(reply(502, "Command not implemented."));
}

// Nothing is carried over from the command, so the data request has to bring the same folder and
// argument, and the path is resolved afresh. A file deleted in between gives 426.
FtpReply transfer(Device& d, const FtpRequest& q, const std::string& user) {
  auto& f = *d.cfg.ftpd;
  std::string cwd = ftpPath("/", q.cwd);
  std::string path = ftpPath(cwd, q.arg);
  FtpReply r;
  r.data = true;
  if (q.op == "retr") {
    auto* x = fileAt(f, path);
    if (!x) return r.code = 426, r.text = "Failure reading file.", r;
    r.ok = true;
    r.code = 226;
    r.text = "Transfer complete.";
    r.size = x->size;
    return r;
  }
  if (q.op != "stor" || user == kFtpAnon) return r.code = 426, r.text = "Connection closed; transfer aborted.", r;
  int64_t size = std::max<int64_t>(0, q.size.value_or(0));
  // Other uploads may have used the room since the command was accepted, so the checks are
  // repeated on the size that arrived. The refusal is marked as a data reply before it goes back.
  if (auto why = storWhy(d, path, size)) {
    why->data = true;
    return *why;
  }
  auto [dir, name] = splitPath(path);
  if (auto* x = fileAt(f, path)) x->size = size;
  else f.files.push_back(FtpFile{dir, name, size, {}});
  hook("change");
  r.ok = true;
  r.code = 226;
  r.text = "Transfer complete.";
  return r;
}

}  // namespace

FtpReply ftpServe(Device& d, const FtpRequest& q) {
  // Servers without a block get the default one on first use. A device that is not a server still
  // has none afterwards, hence the second test.
  if (!d.cfg.ftpd) ftpdDefaults(d);
  if (!d.cfg.ftpd) return reply(421, "Service not available.");
  // Logging in is the one command served without a session id, so it must come before the session
  // check.
  if (!q.data && q.cmd == FtpCmd::USER) return login(d, q);
  auto user = sessionUser(*d.cfg.ftpd, q.sid);
  if (!user) {
    FtpReply r = reply(530, "Please login with USER and PASS.");
    r.data = q.data;
    return r;
  }
  return q.data ? transfer(d, q, *user) : command(d, q, *user);
}

// ---- client ----

void ftpReq(Device& d, uint32_t server, const FtpRequest& req, FtpCb cb) {
  TcpRequest t;
  t.app = std::make_shared<const AppMessage>(req);
  tcpRequest(d, server, req.data ? kFtpDataPort : kFtpPort, std::move(t), [cb = std::move(cb)](const TcpResult& r) {
    FtpResult out;
    auto* rep = r.ok && r.res ? std::get_if<FtpReply>(r.res.get()) : nullptr;
    if (rep) {
      out.ok = true;
      out.reply = *rep;
    } else {
      // An answer that is no FTP is a service that does not speak it.
      out.err = r.ok ? "refused" : r.err;
    }
    cb(out);
  });
}

double ftpSecs(long long size) { return double(size) / 11.5e6 + 0.02; }

// Uses the same rate as ftpSecs plus a fixed 300 ms, with a ceiling: 11500000 bytes take 1300 ms
// here while ftpSecs reports 1.02 s. From about 54 MB on, the wait stays at 5000 ms.
double ftpBusyMs(long long size) { return std::min(5000.0, 300 + double(size) / 11.5e6 * 1000); }

}  // namespace velicora::engine
