/*
 * Implements the launcher's Platform on POSIX calls: file access, standard folders, clocks and
 * starting other programs. File operations and spawn return error text that is empty on success,
 * built by sysErr from a path and an error number; folder lookups return an empty string instead.
 * tempDir and makeDirs share state: tempDir notes a private folder that does not exist yet, and
 * makeDirs creates and checks it before making anything below it. Other programs are all started
 * through spawn, which does not wait for them to finish.
 */
#include "launcher/posix/platform_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "launcher/core/work.hpp"

extern char** environ;

namespace velicora::launcher {
namespace {

std::string sysErr(const std::string& path, int e) { return path + ": " + std::strerror(e); }

// An unset, empty or relative value gives nullopt, so callers fall back to their default. The XDG
// rules likewise ignore relative paths.
std::optional<std::string> absDirVar(const char* name) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return std::string(v);
    return std::nullopt;
}

// Empty when HOME is unset or relative. cacheDir and dataHome pass that on instead of building
// "/.cache" at the root.
std::string home() {
    const char* h = std::getenv("HOME");
    return h && h[0] == '/' ? h : "";
}

// "." and ".." dropped lexically, as a shell's idea of the absolute name.
std::string clean(const std::string& path) {
    // For "/a/./b/../c" the parts grow to a, b, lose b again and end as a, c, giving "/a/c". A
    // ".." at the root removes nothing. Symbolic links are not looked at, so the result can differ
    // from what the kernel would resolve.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// exe must be a path, since posix_spawn does not search PATH. The returned text concerns only
// starting the program, not how it ends.
std::string spawn(const std::string& exe, const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    // The array borrows the characters of exe and args, which outlive the call; the casts only
    // satisfy the C signature.
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Only the two output streams are redirected; standard input stays inherited.
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    // The launcher ignores SIGCHLD; its children must not inherit that.
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGCHLD);
    posix_spawnattr_setsigdefault(&at, &def);
    // Without this flag the signal set above would be ignored.
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    // The error number is the return value here, not errno.
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, &at, argv.data(), environ);
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? std::string() : sysErr(exe, rc);
}

}  // namespace

// monoMs subtracts start_, so it must be zero for this first reading, which then becomes the
// origin.
PosixPlatform::PosixPlatform() : start_(0) { start_ = monoMs(); }

std::optional<FileInfo> PosixPlatform::stat(const std::string& path, std::string& err) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        err = sysErr(path, errno);
        return std::nullopt;
    }
    FileInfo fi;
    fi.isDir = S_ISDIR(st.st_mode);
    // True if any of the owner, group or other execute bits is set, which does not prove that this
    // user may run it.
    fi.executable = (st.st_mode & 0111) != 0;
    fi.size = static_cast<uint64_t>(st.st_size);
    // 5 s and 250000000 ns become 5250.
    fi.mtimeMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return fi;
}

// Stops soon after limit is passed and cuts the result to limit + 1 bytes without an error, so the
// caller recognises an oversized file by its length. With a limit of 10, a 70000-byte file gives
// 11 bytes.
std::string PosixPlatform::readFile(const std::string& path, std::string& out, uint64_t limit) {
    out.clear();
    // Non-blocking, so that a pipe or a device named like a project cannot hold the launcher.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return sysErr(path, errno);
    struct stat st;
    // Tested on the open descriptor, so it concerns the very file being read even if the path is
    // replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return path + ": non è un file ordinario";
    }
    char buf[1 << 16];
    while (out.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may change errno.
            const int e = errno;
            ::close(fd);
            out.clear();
            return sysErr(path, e);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (out.size() > limit + 1) out.resize(limit + 1);
    return {};
}

// O_NOFOLLOW refuses a symbolic link as the last component. The mode counts only when the file is
// created, and the umask still reduces it. Old content goes at once, so a failed write leaves a
// partial file.
std::string PosixPlatform::writeFile(const std::string& path, std::string_view data, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return sysErr(path, errno);
    size_t done = 0;
    // write may accept fewer bytes than offered.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            return sysErr(path, e);
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only on close.
    if (::close(fd) != 0) return sysErr(path, errno);
    return {};
}

std::string PosixPlatform::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::string() : sysErr(to, errno);
}

std::string PosixPlatform::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? std::string() : sysErr(path, errno);
}

std::string PosixPlatform::makeDirs(const std::string& path, unsigned mode) {
    // The added slash limits this to paths below the private folder: "/tmp/velicora-1000/x" must
    // not match "/tmp/velicora-100".
    if (!private_.empty() && path.compare(0, private_.size() + 1, private_ + "/") == 0) {
        // The folder may have appeared since tempDir looked, so EEXIST is accepted and the owner
        // and mode are then checked. lstat makes a link fail the folder test.
        if (::mkdir(private_.c_str(), 0700) != 0 && errno != EEXIST) return sysErr(private_, errno);
        struct stat st;
        if (::lstat(private_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            (st.st_mode & 077) != 0)
            return private_ + ": la cartella non appartiene all'utente";
        private_.clear();
    }
    // Starting at 1 avoids an empty first part; "/a/b" tries "/a", then "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), mode) == 0) continue;
        const int e = errno;
        struct stat st;
        // stat follows links, so a link to a folder will do. Existing folders keep their mode.
        if (e == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return sysErr(part, e == EEXIST ? ENOTDIR : e);
    }
    return {};
}

// nullopt means the folder could not be opened; an empty one gives an empty vector. The entries
// are bare names in no set order.
std::optional<std::vector<std::string>> PosixPlatform::list(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

std::string PosixPlatform::absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return clean(path);
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return {};
    return clean(std::string(buf) + "/" + path);
}

std::string PosixPlatform::cacheDir() {
    if (auto v = absDirVar("XDG_CACHE_HOME")) return *v;
    const std::string h = home();
    return h.empty() ? std::string() : h + "/.cache";
}

// The temporary folder is shared by every user: the launcher keeps a private
// folder of its own there, made only when it is needed, and trusts one that
// already exists only when it is really its own.
std::string PosixPlatform::tempDir() {
    const std::string base = absDirVar("TMPDIR").value_or("/tmp");
    const std::string dir = join(*this, base, "velicora-" + std::to_string(::getuid()));
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
        // Only a missing folder may be made later; any other failure gives no folder.
        if (errno != ENOENT) return {};
        private_ = dir;
        return dir;
    }
    // Mode 0755 leaves 055 under the mask and is refused, 0700 leaves nothing and passes.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
    return dir;
}

std::string PosixPlatform::selfPath() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink cuts a long path silently, so a full buffer counts as failure.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string PosixPlatform::dataHome() {
    if (auto v = absDirVar("XDG_DATA_HOME")) return *v;
    const std::string h = home();
    return h.empty() ? std::string() : h + "/.local/share";
}

// Both tools are optional and run quietly; a missing one is skipped and errors are dropped.
void PosixPlatform::assocChanged() {
    const std::string data = dataHome();
    if (auto p = findOnPath(*this, {"update-mime-database"}); !p.empty()) spawn(p, {data + "/mime"}, true);
    if (auto p = findOnPath(*this, {"update-desktop-database"}); !p.empty())
        spawn(p, {data + "/applications"}, true);
}

std::optional<std::string> PosixPlatform::env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string PosixPlatform::startBrowser(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) all.push_back("--no-sandbox");
    return spawn(exe, all, false);
}

void PosixPlatform::openDefault(const std::string& target) {
    if (auto p = findOnPath(*this, {"xdg-open"}); !p.empty()) spawn(p, {target}, false);
}

int64_t PosixPlatform::epochMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The steady clock is unaffected by changes to the system time, unlike epochMs, whose values
// compare with file times.
int64_t PosixPlatform::monoMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() - start_;
}

void PosixPlatform::sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void PosixPlatform::messageBox(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

void PosixPlatform::associate() { ensureDesktopAssoc(*this, dataHome()); }

std::string PosixPlatform::findBrowser() {
    return findOnPath(*this, {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"});
}

}  // namespace velicora::launcher
