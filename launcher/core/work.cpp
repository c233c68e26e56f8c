/*
 * Brings the embedded page to the screen, with a project file if one was passed. The page is
 * unpacked into a user folder unless a matching copy is there; the project is written beside it as
 * a script whose name travels in the address fragment. Then a browser is started and the window
 * list polled until the page's title shows up or time runs out. Only a page that cannot be
 * deployed makes the run fail; a project that cannot be read is reported and the page opens
 * without it.
 */
#include "launcher/core/work.hpp"

#include <zlib.h>

#include <optional>

#include "launcher/core/text.hpp"

namespace velicora::launcher {
namespace {

constexpr char kPrefixDeploy[] =
    "Velicora non riesce a preparare la propria pagina nella cartella dell'utente.\n\n";
constexpr char kPrefixRead[] = "Velicora non riesce a leggere il file\n";
constexpr char kTooLarge[] = "il file è troppo grande per essere un progetto di Velicora";
constexpr char kReadyTitle[] = "Velicora simulatore";
constexpr char kBrowserClass[] = "Chrome_WidgetWin";
constexpr uint64_t kMaxVersionFile = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Where the separator is a backslash, both kinds of slash count; elsewhere a backslash is an
// ordinary name character.
bool isSep(const Platform& P, char c) { return c == '/' || (P.sep() == '\\' && c == '\\'); }

std::vector<std::string> fields(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !isSpace(s[j])) ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

std::string join(const Platform& P, const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (isSep(P, dir.back())) return dir + name;
    return dir + P.sep() + name;
}

std::string baseName(const Platform& P, std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !isSep(P, path[i - 1])) --i;
    return std::string(path.substr(i));
}

std::string trimSpace(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) ++a;
    while (b > a && isSpace(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

bool exists(Platform& P, const std::string& path) {
    std::string err;
    auto info = P.stat(path, err);
    return info && !info->isDir;
}

// The tag must have exactly two fields, the second being the page's size in bytes as plain
// decimal. This catches a page cut short or altered in length, not a change that keeps the size.
bool sizeOK(Platform& P, const std::string& page, std::string_view tag) {
    std::string err;
    auto info = P.stat(page, err);
    if (!info || info->isDir) return false;
    auto f = fields(tag);
    return f.size() == 2 && f[1] == std::to_string(info->size);
}

std::string unzipPage(std::string_view gz, std::string& out) {
    out.clear();
    z_stream z{};
    // 15 asks for the largest window, and the added 16 makes zlib accept the gzip format only.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "la pagina incorporata non si può decomprimere";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    char buf[1 << 16];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - z.avail_out);
        // Input used up with output room left means the end marker never came. With a full buffer,
        // more output may still be pending, so the loop goes on.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // stream cut short
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        out.clear();
        return "la pagina incorporata nel programma è danneggiata";
    }
    return {};
}

PageAt writePage(Platform& P, const Embedded& emb) {
    std::vector<std::string> dirs;
    if (auto c = P.cacheDir(); !c.empty()) dirs.push_back(join(P, c, "Velicora"));
    if (auto t = P.tempDir(); !t.empty()) dirs.push_back(join(P, t, "Velicora"));
    const std::string tag = trimSpace(emb.tag);
    std::string last = "nessuna cartella dell'utente è disponibile";
    // Unpacked at most once: if the first folder cannot be written, the second gets the same
    // bytes.
    std::optional<std::string> page;
    for (const auto& dir : dirs) {
        if (auto e = P.makeDirs(dir, 0755); !e.empty()) {
            last = e;
            continue;
        }
        const std::string pagePath = join(P, dir, kPageName);
        const std::string verPath = join(P, dir, kVersionName);
        std::string ver;
        // readFile may deliver one byte beyond the limit, so the size is checked as well. An
        // unreadable, oversized or different version file, or a page of the wrong size, leads to a
        // fresh write.
        if (P.readFile(verPath, ver, kMaxVersionFile).empty() && ver.size() <= kMaxVersionFile &&
            trimSpace(ver) == tag && sizeOK(P, pagePath, tag))
            return {pagePath, dir, {}};
        if (!page) {
            std::string body;
            // Another folder would not help against damaged embedded data, so this ends the search
            // at once.
            if (auto e = unzipPage(emb.pageGz, body); !e.empty()) return {{}, {}, e};
            page = std::move(body);
        }
        // Written under a second name first, so a write that breaks off leaves no partial page
        // under the real name.
        const std::string tmp = pagePath + kNew;
        if (auto e = P.writeFile(tmp, *page, 0644); !e.empty()) {
            last = e;
            continue;
        }
        P.remove(pagePath);
        if (auto e = P.rename(tmp, pagePath); !e.empty()) {
            last = e;
            continue;
        }
        // Comes after the page is in place, so a new tag is not recorded for a page that failed to
        // arrive. Its own failure is ignored: the page is usable, and at worst the next run writes
        // it again.
        P.writeFile(verPath, tag, 0644);
        return {pagePath, dir, {}};
    }
    return {{}, {}, last};
}

void cleanOpenScripts(Platform& P, const std::string& dir, int64_t now) {
    auto names = P.list(dir);
    if (!names) return;
    for (const auto& n : *names) {
        if (!startsWith(n, "apri-") || !(endsWith(n, ".js") || endsWith(n, ".js.nuovo"))) continue;
        const std::string path = join(P, dir, n);
        std::string err;
        auto info = P.stat(path, err);
        if (!info || info->isDir) continue;
        // A file dated in the future gives a negative age and is kept.
        if (now - info->mtimeMs > kScriptMaxAgeMs) P.remove(path);
    }
}

std::string openArg(Platform& P, const std::vector<std::string>& args) {
    for (const auto& raw : args) {
        std::string_view s = raw;
        while (!s.empty() && s.front() == '"') s.remove_prefix(1);
        while (!s.empty() && s.back() == '"') s.remove_suffix(1);
        // Skips options such as "-x" and "/s". A path under four units is too short to hold either
        // extension, so no project is lost.
        if (s.empty() || s[0] == '-' || (s[0] == '/' && u16len(s) < 4)) continue;
        const size_t slash = s.find_last_of("/\\");
        const size_t dot = s.rfind('.');
        std::string ext;
        // The dot must come after the last slash: "/a.json/file" has no extension.
        if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
            ext = asciiLower(s.substr(dot));
        if (ext != ".velicora" && ext != ".json") continue;
        const std::string path(s);
        if (!exists(P, path)) continue;
        auto abs = P.absolute(path);
        return abs.empty() ? path : abs;
    }
    return {};
}

std::string openScriptText(std::string_view name, std::string_view text) {
    std::string out = "window.velicoraApri={\"nome\":";
    // Room for the fixed parts and unescaped text; escapes may make the string grow further.
    out.reserve(text.size() + name.size() + 64);
    jsonString(out, name);
    out += ",\"testo\":";
    jsonString(out, text);
    out += "};\n";
    return out;
}

// Returns the bare script name, not its path, because the caller puts it into the page's fragment.
// The size is checked before reading, so a huge file is not loaded.
ScriptAt writeOpenScript(Platform& P, const std::string& dir, const std::string& file, int64_t now) {
    std::string err;
    auto info = P.stat(file, err);
    if (!info) return {{}, err};
    if (info->size > kMaxProject) return {{}, kTooLarge};
    std::string text;
    if (auto e = P.readFile(file, text, kMaxProject); !e.empty()) return {{}, e};
    if (text.size() > kMaxProject) return {{}, kTooLarge};  // grew since it was looked at
    const std::string script = openScriptText(baseName(P, file), text);
    const std::string name = "apri-" + std::to_string(now) + ".js";
    const std::string path = join(P, dir, name);
    if (auto e = P.writeFile(path + kNew, script, 0644); !e.empty()) return {{}, e};
    if (auto e = P.rename(path + kNew, path); !e.empty()) {
        P.remove(path + kNew);
        return {{}, e};
    }
    return {name, {}};
}

// Returning false ends the enumeration. A title that merely contains the word sets seen and the
// search goes on, as a later window may be ready; only a title starting with the ready text sets
// both flags and stops.
bool enumProc(const WindowInfo& w, ScanFlags& f) {
    if (!w.visible) return true;
    if (!startsWith(w.cls, kBrowserClass)) return true;
    if (w.title.find("Velicora") != std::string::npos) f.seen = true;
    if (startsWith(w.title, kReadyTitle)) {
        f.ready = true;
        return false;
    }
    return true;
}

bool scanWindows(Platform& P, ScanFlags& f) {
    // Cleared for each scan, so a window that has closed does not linger in the flags.
    f = {};
    return P.windows([&](const WindowInfo& w) { return enumProc(w, f); });
}

bool openWork(Platform& P, const Embedded& emb, const std::vector<std::string>& args) {
    P.associate();
    const PageAt page = writePage(P, emb);
    if (!page.error.empty()) {
        P.messageBox(kTitle, kPrefixDeploy + page.error);
        return false;
    }
    const int64_t now = P.epochMs();
    cleanOpenScripts(P, page.dir, now);

    std::string fragment = "exe";
    const std::string file = openArg(P, args);
    if (!file.empty()) {
        const ScriptAt s = writeOpenScript(P, page.dir, file, now);
        if (!s.error.empty())
            P.messageBox(kTitle, kPrefixRead + file + "\n\n" + s.error);
        else
            fragment = "exe&apri=" + s.name;
    }
    const std::string url = fileURL(page.path, fragment, P.sep());
    // With no project to hand over, the default program gets the plain path; otherwise it needs
    // the address, since only that carries the script name.
    const std::string target = fragment == "exe" ? page.path : url;

    ScanFlags f;
    // Must run before the browser starts, or the new window could pass for one that was already
    // open.
    const bool canScan = scanWindows(P, f);
    const bool wasOpen = f.ready;

    const std::string browser = P.findBrowser();
    if (!browser.empty() &&
        P.startBrowser(browser, {"--app=" + url, "--start-maximized", "--no-first-run",
                                 "--no-default-browser-check"})
            .empty()) {
        if (!canScan) return true;  // no windows to watch: nothing to wait for
        // An older ready window would satisfy the watch at once, so a fixed second is waited
        // instead.
        if (wasOpen) {
            P.sleepMs(1000);
            return true;
        }
        // The monotonic clock keeps a change of the system time from stretching or cutting the
        // wait.
        const int64_t deadline = P.monoMs() + 25000;
        std::optional<int64_t> firstSeen;
        while (P.monoMs() < deadline) {
            P.sleepMs(100);
            scanWindows(P, f);
            if (f.ready) return true;
            if (!f.seen) continue;
            if (!firstSeen)
                firstSeen = P.monoMs();
            else if (P.monoMs() - *firstSeen > 6000)
                return true;
        }
        return true;
    }
    // Reached when no browser was found or it failed to start.
    P.openDefault(target);
    P.sleepMs(2000);
    return true;
}

}  // namespace velicora::launcher
