#pragma once
// What the launcher needs from the operating system. The Windows program and
// the POSIX program each implement it once; tests use an in-memory fake.
// Paths and texts are UTF-8 (WTF-8 on Windows, so any file name round-trips).
// Operations that can fail return the system's error text, empty on success.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velicora::launcher {

struct FileInfo {
    bool isDir = false;
    bool executable = false;  // meaningful on POSIX only; always true on Windows
    uint64_t size = 0;
    int64_t mtimeMs = 0;  // milliseconds since the Unix epoch
};

// One visible-or-not top-level window as the window scan sees it.
struct WindowInfo {
    bool visible = false;
    std::string cls;    // class name, at most 64 characters
    std::string title;  // at most 256 characters
};

enum class RegRoot { currentUser, localMachine };

class Platform {
public:
    virtual ~Platform() = default;

    // Files and folders.
    virtual char sep() const = 0;
    virtual std::optional<FileInfo> stat(const std::string& path, std::string& err) = 0;
    // Reads the file, but never more than `limit` + 1 bytes, so that the
    // caller can tell a file that holds more than `limit`.
    virtual std::string readFile(const std::string& path, std::string& out, uint64_t limit) = 0;
    virtual std::string writeFile(const std::string& path, std::string_view data, unsigned mode) = 0;
    virtual std::string rename(const std::string& from, const std::string& to) = 0;  // replaces `to`
    virtual std::string remove(const std::string& path) = 0;
    virtual std::string makeDirs(const std::string& path, unsigned mode) = 0;
    virtual std::optional<std::vector<std::string>> list(const std::string& dir) = 0;
    virtual std::string absolute(const std::string& path) = 0;  // empty when impossible
    virtual std::string cacheDir() = 0;  // empty when unknown
    virtual std::string tempDir() = 0;   // empty when unknown
    virtual std::string selfPath() = 0;  // the launcher's own file, links resolved

    // Registry-like store. regValue reads into a buffer of `bufBytes`; with
    // `stringOnly` a value of another type reads as empty.
    virtual std::string regValue(RegRoot root, const std::string& key, const std::string& name,
                                 size_t bufBytes, bool stringOnly) = 0;
    virtual bool regSet(const std::string& key, const std::string& name, const std::string& value,
                        bool empty) = 0;
    virtual void assocChanged() = 0;

    virtual std::optional<std::string> env(const std::string& name) = 0;

    // Processes: the browser is started and not waited for.
    virtual std::string startBrowser(const std::string& exe, const std::vector<std::string>& args) = 0;
    virtual void openDefault(const std::string& target) = 0;

    // Calls `visit` for each top-level window until it returns false. Returns
    // false when this system offers no window list at all.
    virtual bool windows(const std::function<bool(const WindowInfo&)>& visit) = 0;

    // Clocks and waiting.
    virtual int64_t epochMs() = 0;  // wall clock, milliseconds since the Unix epoch
    virtual int64_t monoMs() = 0;   // monotonic, milliseconds since start
    virtual void sleepMs(int64_t ms) = 0;

    virtual void messageBox(const std::string& title, const std::string& text) = 0;

    // Where the systems differ in kind: how files are associated and where
    // the browser is looked for.
    virtual void associate() = 0;
    virtual std::string findBrowser() = 0;
};

}  // namespace velicora::launcher
