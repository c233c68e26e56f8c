/*
 * Backs the Platform interface with plain maps and a hand-driven clock, so the launcher's core can
 * run without touching the real machine. A test fills the public fields, calls the core, which
 * works through the overrides, and then reads the same fields back. One map keyed by full path
 * holds files and folders alike. File and registry changes append to one log as they are made,
 * while refused ones leave no entry, so tests can check order and absence. Time advances by
 * sleepMs or by a test setting the clock, which makes waits, file times and script names exact.
 */
#pragma once
// An in-memory machine for the launcher's core: files, registry, windows
// and clocks, with failures that a test can switch on by path prefix.
#include <zlib.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "launcher/core/platform.hpp"
#include "launcher/core/work.hpp"

namespace velicora::launcher::testing {

inline std::string gzip(const std::string& s) {
    z_stream z{};
    // In zlib, adding 16 to the window bits asks for a gzip header and trailer instead of the zlib
    // ones; 15 is the largest window.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    // One deflate call with Z_FINISH must take the whole input, so the buffer starts at zlib's
    // upper bound plus 32 spare bytes and is cut to total_out afterwards.
    std::string out(deflateBound(&z, s.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct FakeNode {
    bool dir = false;
    std::string data;
    int64_t mtime = 0;
    // stat reports it while readFile still works from data, so a two-byte file can pose as one of
    // any size.
    std::optional<uint64_t> size;  // reported size, when it differs from data
    // readFile refuses such a file, but stat still succeeds, as for a file that exists and is
    // locked.
    bool unreadable = false;
};

class FakePlatform : public Platform {
public:
    // Paths are split and joined with this character. The constructor has already added folders
    // with the backslash, so a test that changes it must clear fs and add its folders again.
    char sepChar = '\\';
    std::map<std::string, FakeNode> fs;
    // failRename is compared with the target of the move, the other two with the path itself.
    std::set<std::string> failMkdir, failWrite, failRename;  // path prefixes
    // The accented letter makes addresses need escaping: ò appears as %C3%B2 in the expected URLs.
    std::string cache = "C:\\Users\\Nicolò\\AppData\\Local";
    std::string temp = "C:\\Users\\Nicolò\\AppData\\Local\\Temp";
    std::string cwd = "C:\\Users\\Nicolò\\Documenti";
    std::string self = "C:\\Program Files\\Velicora\\Velicora.exe";

    struct RegVal {
        std::string value;
        // Marks a value that exists but carries no text, which differs from an empty string:
        // regValue hides it when only strings are wanted.
        bool none = false;
    };
    std::map<std::tuple<RegRoot, std::string, std::string>, RegVal> reg;
    std::map<std::string, std::string> envs;

    std::string browser;  // what findBrowser answers
    bool startFails = false;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> opened;
    std::vector<std::string> boxes;

    bool hasWindowList = true;
    // Receives the monotonic time of the scan, so a test can let a window appear at a chosen
    // moment.
    std::function<std::vector<WindowInfo>(int64_t)> windowsAt = [](int64_t) { return std::vector<WindowInfo>{}; };
    int scans = 0;

    int64_t mono = 0;
    int64_t epoch0 = 1700000000000;
    std::vector<int64_t> sleeps;

    // Every change, in order: "write P", "rename A>B", "remove P", "mkdir P", "reg K|N".
    std::vector<std::string> changes;
    int assocNotices = 0;
    bool desktopFlavour = false;
    std::string dataHome;

    FakePlatform() {
        addDir(cache);
        addDir(temp);
        addDir(cwd);
    }

    // Stores a folder at each separator and at the end: "C:\Users" gives "C:" and "C:\Users". A
    // leading slash yields an empty part, which is skipped, so the root "/" gets no node.
    void addDir(const std::string& p) {
        std::string part;
        for (size_t i = 0; i <= p.size(); ++i) {
            if (i == p.size() || p[i] == sepChar) {
                if (!part.empty()) fs[part].dir = true;
            }
            if (i < p.size()) part += p[i];
        }
    }
    // Replaces the whole node, so an earlier size or unreadable flag is lost. Parents are not
    // created, and an mtime of 0 means "now".
    void addFile(const std::string& p, std::string data, int64_t mtime = 0) {
        auto& n = fs[p];
        n = {};
        n.data = std::move(data);
        n.mtime = mtime ? mtime : epochMs();
    }
    // A missing file gives a marker rather than an empty string, so that it cannot be mistaken for
    // an empty file.
    std::string data(const std::string& p) const {
        auto it = fs.find(p);
        return it == fs.end() ? std::string("<assente>") : it->second.data;
    }
    bool has(const std::string& p) const { return fs.count(p) > 0; }
    std::string regAt(const std::string& key, const std::string& name) const {
        auto it = reg.find({RegRoot::currentUser, key, name});
        return it == reg.end() ? std::string("<assente>") : it->second.value;
    }
    std::string parent(const std::string& p) const {
        const size_t i = p.rfind(sepChar);
        return i == std::string::npos ? std::string() : p.substr(0, i);
    }
    // Compares plain text, not path components: "C:\x" also covers "C:\xy", and a prefix may end
    // inside a file name.
    static bool under(const std::set<std::string>& prefixes, const std::string& p) {
        for (const auto& x : prefixes)
            if (p.compare(0, x.size(), x) == 0) return true;
        return false;
    }

    char sep() const override { return sepChar; }

    // A leading slash counts as absolute under both separators; a drive path needs the backslash
    // flavour, a colon in second place and at least three characters.
    bool isAbs(const std::string& p) const {
        return (!p.empty() && p[0] == '/') || (sepChar == '\\' && p.size() > 2 && p[1] == ':');
    }
    std::string resolve(const std::string& p) const { return isAbs(p) ? p : cwd + sepChar + p; }

    std::optional<FileInfo> stat(const std::string& path0, std::string& err) override {
        const std::string path = resolve(path0);
        auto it = fs.find(path);
        if (it == fs.end()) {
            err = path + ": file non trovato";
            return std::nullopt;
        }
        FileInfo fi;
        fi.isDir = it->second.dir;
        // Every file counts as executable, so an empty one is enough to play a browser.
        fi.executable = !it->second.dir;
        fi.size = it->second.size.value_or(it->second.data.size());
        fi.mtimeMs = it->second.mtime;
        return fi;
    }
    std::string readFile(const std::string& path0, std::string& out, uint64_t limit) override {
        const std::string path = resolve(path0);
        out.clear();
        auto it = fs.find(path);
        if (it == fs.end()) return path + ": file non trovato";
        if (it->second.dir || it->second.unreadable) return path + ": accesso negato";
        // Up to limit + 1 bytes come back: with a limit of 4, six bytes of data give five, which
        // lets the caller tell "at the limit" from "over it".
        out = it->second.data.substr(0, static_cast<size_t>(std::min<uint64_t>(limit + 1, it->second.data.size())));
        return {};
    }
    // As in the other calls that return a string, empty means success. The parent folder must
    // already exist, and the path is not resolved against cwd.
    std::string writeFile(const std::string& path, std::string_view d, unsigned) override {
        auto par = fs.find(parent(path));
        if (par == fs.end() || !par->second.dir) return path + ": percorso non trovato";
        if (under(failWrite, path)) return path + ": accesso negato";
        auto it = fs.find(path);
        if (it != fs.end() && it->second.dir) return path + ": è una cartella";
        changes.push_back("write " + path);
        auto& n = fs[path];
        n = {};
        n.data = std::string(d);
        n.mtime = epochMs();
        return {};
    }
    std::string rename(const std::string& from, const std::string& to) override {
        auto it = fs.find(from);
        if (it == fs.end()) return from + ": file non trovato";
        if (under(failRename, to)) return to + ": accesso negato";
        changes.push_back("rename " + from + ">" + to);
        // The node is copied first because erasing it invalidates the iterator. An existing target
        // is replaced, and the time of the file moves with it.
        FakeNode n = it->second;
        fs.erase(it);
        fs[to] = n;
        return {};
    }
    std::string remove(const std::string& path) override {
        auto it = fs.find(path);
        if (it == fs.end()) return path + ": file non trovato";
        changes.push_back("remove " + path);
        fs.erase(it);
        return {};
    }
    std::string makeDirs(const std::string& path, unsigned) override {
        std::string part;
        for (size_t i = 0; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == sepChar) {
                if (!part.empty()) {
                    auto it = fs.find(part);
                    if (it != fs.end() && !it->second.dir) return part + ": non è una cartella";
                    if (it == fs.end()) {
                        if (under(failMkdir, part)) return part + ": accesso negato";
                        // Each level that was missing gets its own entry, so calling again for an
                        // existing folder logs nothing.
                        changes.push_back("mkdir " + part);
                        fs[part].dir = true;
                    }
                }
            }
            if (i < path.size()) part += path[i];
        }
        return {};
    }
    std::optional<std::vector<std::string>> list(const std::string& dir) override {
        auto it = fs.find(dir);
        if (it == fs.end() || !it->second.dir) return std::nullopt;
        std::vector<std::string> names;
        // Children are the entries whose parent is exactly dir, so deeper levels do not show. An
        // empty folder gives an empty list, a missing one nullopt.
        for (const auto& [p, n] : fs)
            if (parent(p) == dir) names.push_back(p.substr(dir.size() + 1));
        return names;
    }
    std::string absolute(const std::string& path) override { return resolve(path); }
    std::string cacheDir() override { return cache; }
    std::string tempDir() override { return temp; }
    std::string selfPath() override { return self; }

    std::string regValue(RegRoot root, const std::string& key, const std::string& name, size_t bufBytes,
                         bool stringOnly) override {
        auto it = reg.find({root, key, name});
        if (it == reg.end()) return {};
        if (stringOnly && it->second.none) return {};
        // The added 1 is the terminating null: a three-byte value needs (3 + 1) × 2 = 8 bytes.
        if ((it->second.value.size() + 1) * 2 > bufBytes) return {};  // as UTF-16, would not fit
        return it->second.value;
    }
    bool regSet(const std::string& key, const std::string& name, const std::string& value, bool empty) override {
        changes.push_back("reg " + key + "|" + name);
        reg[{RegRoot::currentUser, key, name}] = {empty ? std::string() : value, empty};
        return true;
    }
    void assocChanged() override { ++assocNotices; }

    std::optional<std::string> env(const std::string& name) override {
        auto it = envs.find(name);
        if (it == envs.end()) return std::nullopt;
        return it->second;
    }
    std::string startBrowser(const std::string& exe, const std::vector<std::string>& args) override {
        if (startFails) return exe + ": impossibile avviare";
        started.emplace_back(exe, args);
        return {};
    }
    void openDefault(const std::string& target) override { opened.push_back(target); }
    // False means that windows cannot be listed at all; a visitor that stops early still gives
    // true. The scan is counted in both cases.
    bool windows(const std::function<bool(const WindowInfo&)>& visit) override {
        ++scans;
        if (!hasWindowList) return false;
        for (const auto& w : windowsAt(mono))
            if (!visit(w)) break;
        return true;
    }

    int64_t epochMs() override { return epoch0 + mono; }
    int64_t monoMs() override { return mono; }
    void sleepMs(int64_t ms) override {
        sleeps.push_back(ms);
        mono += ms;
    }
    void messageBox(const std::string& title, const std::string& text) override {
        boxes.push_back(title + "|" + text);
    }

    void associate() override {
        if (desktopFlavour) ensureDesktopAssoc(*this, dataHome);
        else ensureAssoc(*this);
    }
    std::string findBrowser() override { return browser; }
};

}  // namespace velicora::launcher::testing
