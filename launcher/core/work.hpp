#pragma once
// The launcher's job: association, page deployment, project hand-off and
// opening the browser, all through a Platform.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/core/platform.hpp"

namespace velicora::launcher {

inline constexpr char kTitle[] = "Velicora";
inline constexpr char kPageName[] = "Velicora.html";
inline constexpr char kVersionName[] = "Velicora.versione";
inline constexpr char kNew[] = ".nuovo";
inline constexpr uint64_t kMaxProject = 209715200;  // 200 MiB
inline constexpr int64_t kScriptMaxAgeMs = 120000;

// The page as the build embedded it.
struct Embedded {
    std::string_view pageGz;  // gzip stream of the page
    std::string tag;          // "sha256hex size", fixed at build time
};

struct PageAt {
    std::string path;   // full path of the deployed page
    std::string dir;    // its folder
    std::string error;  // the last error when no candidate worked
};

struct ScriptAt {
    std::string name;  // file name of the script, not its path
    std::string error;
};

struct ScanFlags {
    bool ready = false;  // a browser window shows the page's ready title
    bool seen = false;   // a browser window's title names the product
};

std::string join(const Platform& P, const std::string& dir, const std::string& name);
std::string baseName(const Platform& P, std::string_view path);
std::string trimSpace(std::string_view s);

bool exists(Platform& P, const std::string& path);
bool sizeOK(Platform& P, const std::string& page, std::string_view tag);
std::string unzipPage(std::string_view gz, std::string& out);  // error text, empty on success
PageAt writePage(Platform& P, const Embedded& emb);
void cleanOpenScripts(Platform& P, const std::string& dir, int64_t now);
std::string openArg(Platform& P, const std::vector<std::string>& args);
ScriptAt writeOpenScript(Platform& P, const std::string& dir, const std::string& file, int64_t now);
std::string openScriptText(std::string_view name, std::string_view text);

bool enumProc(const WindowInfo& w, ScanFlags& f);  // false stops the scan
bool scanWindows(Platform& P, ScanFlags& f);        // false: no window list here

// Windows flavour: the registry table and the browser's usual places.
std::string regGet(Platform& P, const std::string& key, const std::string& name);
void ensureAssoc(Platform& P);
std::string appPath(Platform& P, RegRoot root, const std::string& exe);
std::string findBrowser(Platform& P);

// POSIX flavour: a desktop entry and a MIME type in the user's data folder,
// and the browser found on PATH.
struct DesktopFiles {
    std::string mimePath, mimeText;
    std::string desktopPath, desktopText;
};
DesktopFiles desktopFiles(const Platform& P, const std::string& dataHome, const std::string& self);
bool ensureDesktopAssoc(Platform& P, const std::string& dataHome);  // true when something was written
std::string findOnPath(Platform& P, const std::vector<std::string>& names);

bool openWork(Platform& P, const Embedded& emb, const std::vector<std::string>& args);

}  // namespace velicora::launcher
