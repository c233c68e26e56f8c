// How each system learns that .velicora files belong to the launcher, and
// where each system keeps the browser.
#include <array>

#include "launcher/core/work.hpp"

namespace velicora::launcher {
namespace {

// One registry value to keep in place. ensureAssoc compares and writes rows through its dataOf,
// which uses `data` only for text and none; icon and command rows are built from the launcher's
// own path, so their `data` stays empty.
struct RegRow {
    const char* key;  // under Software\Classes of the current user
    const char* name;
    enum Kind { text, none, icon, command } kind;
    const char* data;
};

// The row count is fixed: removing a row without lowering it leaves a last row of null pointers,
// which std::string cannot be built from.
constexpr std::array<RegRow, 10> kAssoc{{
    {".velicora", "", RegRow::text, "Velicora.Progetto"},
    {".velicora", "Content Type", RegRow::text, "application/x-velicora"},
    {".velicora", "PerceivedType", RegRow::text, "document"},
    {".velicora\\OpenWithProgids", "Velicora.Progetto", RegRow::none, ""},
    {"Velicora.Progetto", "", RegRow::text, "Progetto di Velicora"},
    {"Velicora.Progetto", "FriendlyTypeName", RegRow::text, "Progetto di Velicora"},
    {"Velicora.Progetto\\DefaultIcon", "", RegRow::icon, ""},
    {"Velicora.Progetto\\shell\\open\\command", "", RegRow::command, ""},
    {"Applications\\Velicora.exe\\SupportedTypes", ".velicora", RegRow::text, ""},
    {"Applications\\Velicora.exe\\shell\\open\\command", "", RegRow::command, ""},
}};

constexpr char kClasses[] = "Software\\Classes\\";
constexpr char kAppPaths[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// One argument of a desktop entry's Exec line, quoted, then escaped again
// because the whole value is a desktop-entry string.
std::string execArg(const std::string& path) {
    std::string q = "\"";
    // First pass, the quoting: /opt/a$b becomes "/opt/a\$b".
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        q += c;
    }
    q += '"';
    std::string out;
    // The second pass also doubles the backslashes the first one added, giving "/opt/a\\$b"; a
    // backslash in the path itself ends up as four. A percent sign is doubled because a single one
    // starts a field code in Exec.
    for (char c : q) {
        if (c == '\\') out += "\\\\";
        else if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

// A line break in the path would end the Exec line early. The bytes are read as unsigned so that
// those of UTF-8 letters, 0x80 and up, do not turn negative and count as below 0x20.
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Writes `text` to `path` unless it already holds exactly that.
bool writeIfChanged(Platform& P, const std::string& dir, const std::string& path, const std::string& text) {
    std::string old;
    if (P.readFile(path, old, text.size()).empty() && old == text) return false;
    if (!P.makeDirs(dir, 0755).empty()) return false;
    // The text goes to a neighbouring name and is then renamed, so a failed write leaves the old
    // file as it was.
    const std::string tmp = path + ".nuovo";
    if (!P.writeFile(tmp, text, 0644).empty()) return false;
    if (!P.rename(tmp, path).empty()) {
        P.remove(tmp);
        return false;
    }
    return true;
}

}  // namespace

// `key` is the whole path below the current user's root: callers put kClasses in front themselves.
std::string regGet(Platform& P, const std::string& key, const std::string& name) {
    return P.regValue(RegRoot::currentUser, key, name, 4096, true);
}

void ensureAssoc(Platform& P) {
    std::string self = "\"";
    self += P.selfPath();
    self += '"';
    // Both parts are quoted so that spaces in either path do not split the command.
    const std::string command = self + " \"%1\"";
    const std::string icon = self + ",-2";
    auto dataOf = [&](const RegRow& r) -> std::string {
        switch (r.kind) {
            case RegRow::icon: return icon;
            case RegRow::command: return command;
            default: return r.data;
        }
    };
    // Values of type none and empty strings read back as empty either way,
    // so only the rows with a text tell whether the table is in place.
    bool current = true;
    for (const auto& r : kAssoc) {
        const std::string want = dataOf(r);
        if (r.kind == RegRow::none || want.empty()) continue;
        if (regGet(P, kClasses + std::string(r.key), r.name) != want) {
            current = false;
            break;
        }
    }
    if (current) return;
    // One differing row rewrites the whole table, including the rows the check above skipped.
    for (const auto& r : kAssoc)
        P.regSet(kClasses + std::string(r.key), r.name, dataOf(r), r.kind == RegRow::none);
    P.assocChanged();
}

std::string appPath(Platform& P, RegRoot root, const std::string& exe) {
    std::string v = P.regValue(root, kAppPaths + exe, "", 2048, false);
    // Trims quotes and spaces at both ends; a value made only of them becomes empty.
    size_t a = 0, b = v.size();
    while (a < b && (v[a] == '"' || v[a] == ' ')) ++a;
    while (b > a && (v[b - 1] == '"' || v[b - 1] == ' ')) --b;
    v = v.substr(a, b - a);
    // An entry can outlive the program it names, so the file must exist; otherwise the empty
    // result lets findBrowser go on.
    if (!v.empty() && exists(P, v)) return v;
    return {};
}

std::string findBrowser(Platform& P) {
    static constexpr std::array<std::array<const char*, 2>, 2> kBrowsers{{
        {"msedge.exe", "Microsoft\\Edge\\Application\\msedge.exe"},
        {"chrome.exe", "Google\\Chrome\\Application\\chrome.exe"},
    }};
    // In a 32-bit process ProgramFiles names the x86 folder, and ProgramW6432 is what leads to the
    // 64-bit one.
    static constexpr std::array<const char*, 4> kRoots{"ProgramFiles(x86)", "ProgramFiles", "ProgramW6432",
                                                       "LocalAppData"};
    // Every place is tried for Edge before Chrome is looked for at all.
    for (const auto& [exe, rel] : kBrowsers) {
        for (RegRoot root : {RegRoot::localMachine, RegRoot::currentUser})
            if (auto p = appPath(P, root, exe); !p.empty()) return p;
        for (const char* var : kRoots) {
            auto v = P.env(var);
            if (!v || v->empty()) continue;
            const std::string p = join(P, *v, rel);
            if (exists(P, p)) return p;
        }
    }
    return {};
}

// Only composes paths and texts; ensureDesktopAssoc does the writing. The MIME type ties the two
// files together: the glob gives it to *.velicora files and the desktop entry claims it, so both
// must change together. The %f is added after execArg, which would double its percent sign.
DesktopFiles desktopFiles(const Platform& P, const std::string& dataHome, const std::string& self) {
    DesktopFiles f;
    f.mimePath = join(P, join(P, join(P, dataHome, "mime"), "packages"), "velicora.xml");
    f.mimeText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-velicora\">\n"
        "    <comment>Progetto di Velicora</comment>\n"
        "    <glob pattern=\"*.velicora\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    f.desktopPath = join(P, join(P, dataHome, "applications"), "velicora.desktop");
    f.desktopText =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Velicora\n"
        "GenericName=Simulatore di rete\n"
        "Comment=Simulatore di rete per la scuola\n"
        "Exec=" + execArg(self) + " %f\n"
        "MimeType=application/x-velicora;\n"
        "Terminal=false\n"
        "Categories=Education;Network;\n";
    return f;
}

// True only when a file was written; false covers both nothing to change and a failure.
bool ensureDesktopAssoc(Platform& P, const std::string& dataHome) {
    const std::string self = P.selfPath();
    // A name that a desktop entry cannot carry is left unregistered.
    if (dataHome.empty() || self.empty() || hasControl(self)) return false;
    const DesktopFiles f = desktopFiles(P, dataHome, self);
    // These folders repeat the joins in desktopFiles and must follow them, since writeIfChanged
    // creates only the folder it is given.
    const std::string mimeDir = join(P, join(P, dataHome, "mime"), "packages");
    const std::string appDir = join(P, dataHome, "applications");
    bool wrote = writeIfChanged(P, mimeDir, f.mimePath, f.mimeText);
    // The call stands left of || so that it runs even when the first file was written.
    wrote = writeIfChanged(P, appDir, f.desktopPath, f.desktopText) || wrote;
    if (wrote) P.assocChanged();
    return wrote;
}

std::string findOnPath(Platform& P, const std::vector<std::string>& names) {
    const auto path = P.env("PATH");
    if (!path) return {};
    std::vector<std::string> dirs;
    // Empty parts are dropped by j > i: "/usr/bin::bin:/opt" gives /usr/bin and /opt.
    for (size_t i = 0; i <= path->size();) {
        size_t j = path->find(':', i);
        if (j == std::string::npos) j = path->size();
        // Relative entries would search wherever the launcher was started.
        if (j > i && (*path)[i] == '/') dirs.push_back(path->substr(i, j - i));
        i = j + 1;
    }
    // The order of names outranks that of folders: the first name in the last folder beats the
    // second name in the first.
    for (const auto& n : names)
        for (const auto& d : dirs) {
            const std::string p = join(P, d, n);
            std::string err;
            auto info = P.stat(p, err);
            // Directories can carry the execute bit too, hence the isDir test. A failed stat just
            // moves on to the next folder.
            if (info && !info->isDir && info->executable) return p;
        }
    return {};
}

}  // namespace velicora::launcher
