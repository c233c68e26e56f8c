/*
 * Implements the launcher's Platform on the Win32 API. Text is UTF-8 at the interface, so widen
 * and narrow surround the wide-character calls. File operations and starting the browser return
 * error text that is empty on success, while folder and registry lookups return an empty string on
 * failure. associate and findBrowser hand this object to the launcher's shared code, which works
 * through the same Platform interface.
 */
#include "launcher/win32/platform_win32.hpp"

#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include "launcher/core/work.hpp"
#include "launcher/win32/wide.hpp"

namespace velicora::launcher {
namespace {

// The system allocates the buffer, so its address is passed through a cast and LocalFree releases
// it. Inserts are ignored because there are no arguments for them. A code without a message gives
// text such as "errore 5".
std::string sysText(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring w = n && buf ? std::wstring(buf, n) : L"errore " + std::to_wstring(code);
    if (buf) LocalFree(buf);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
    return narrow(w);
}

// The default argument is evaluated at each call, so it picks up the error of the call that just
// failed. Where a handle must be closed first, callers save the code and pass it in.
std::string sysErr(const std::string& path, DWORD code = GetLastError()) { return path + ": " + sysText(code); }

// FILETIME counts 100 ns steps from 1601: dividing by 10000 gives milliseconds, and the constant
// moves the origin to 1970.
int64_t fileTimeMs(const FILETIME& ft) {
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(t / 10000) - 11644473600000LL;
}

bool isDirW(const std::wstring& p) {
    const DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

HKEY rootKey(RegRoot r) { return r == RegRoot::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

}  // namespace

// Quotes one argument so that the usual Windows command-line parsing gives it back unchanged.
// Backslashes are ordinary characters there unless a quote follows them, so they are counted and
// written out only once the next character is known. An empty argument must become a pair of
// quotes or it would vanish.
std::wstring quoteArg(const std::wstring& a) {
    if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Doubling the run keeps its backslashes and one more escapes the quote: two backslashes
        // and a quote become five and a quote.
        if (c == L'"') q.append(slashes * 2 + 1, L'\\');
        else q.append(slashes, L'\\');
        slashes = 0;
        q += c;
    }
    // A trailing run is doubled so that it does not escape the closing quote: "C:\My Dir\" is
    // written with two backslashes at its end.
    q.append(slashes * 2, L'\\');
    q += L'"';
    return q;
}

std::optional<FileInfo> Win32Platform::stat(const std::string& path, std::string& err) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d)) {
        err = sysErr(path);
        return std::nullopt;
    }
    FileInfo fi;
    fi.isDir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Windows has no execute bit, so everything found counts as executable.
    fi.executable = true;
    fi.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    fi.mtimeMs = fileTimeMs(d.ftLastWriteTime);
    return fi;
}

std::string Win32Platform::readFile(const std::string& path, std::string& out, uint64_t limit) {
    out.clear();
    // All sharing modes are granted, so the file can be read while another program has it open for
    // writing.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysErr(path);
    // Device names such as CON or a pipe would wait for input for ever.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return path + ": non è un file ordinario";
    }
    char buf[1 << 16];
    // Reading ends at the end of the file or once limit is passed. An oversized file comes back as
    // exactly limit + 1 bytes, without an error, for the caller to notice.
    while (out.size() <= limit) {
        DWORD n = 0;
        if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            // Saved before CloseHandle, which may replace the last error.
            const DWORD e = GetLastError();
            CloseHandle(h);
            out.clear();
            return sysErr(path, e);
        }
        if (n == 0) break;
        out.append(buf, n);
    }
    CloseHandle(h);
    if (out.size() > limit + 1) out.resize(limit + 1);
    return {};
}

std::string Win32Platform::writeFile(const std::string& path, std::string_view data, unsigned) {
    // No sharing, so nobody else can open the file while it is being written. An existing file is
    // emptied first, and a failed write leaves a partial one.
    HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return sysErr(path);
    size_t done = 0;
    while (done < data.size()) {
        // WriteFile takes a 32-bit length, so data goes out in pieces of at most 16 MiB: 40 MiB is
        // written as 16, 16 and 8.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 24));
        DWORD n = 0;
        if (!WriteFile(h, data.data() + done, chunk, &n, nullptr)) {
            const DWORD e = GetLastError();
            CloseHandle(h);
            return sysErr(path, e);
        }
        done += n;
    }
    if (!CloseHandle(h)) return sysErr(path);
    return {};
}

std::string Win32Platform::rename(const std::string& from, const std::string& to) {
    // Replaces an existing target. Moving to another volume fails, because copying is not allowed
    // by the flags.
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    return sysErr(to);
}

std::string Win32Platform::remove(const std::string& path) {
    return DeleteFileW(widen(path).c_str()) ? std::string() : sysErr(path);
}

std::string Win32Platform::makeDirs(const std::string& path, unsigned) {
    const std::wstring w = widen(path);
    // Each separator and the end of the path close a prefix: "C:\a\b" tries "C:", "C:\a" and then
    // the whole.
    for (size_t i = 1; i <= w.size(); ++i) {
        if (i < w.size() && w[i] != L'\\' && w[i] != L'/') continue;
        const std::wstring part = w.substr(0, i);
        // Asked before creating, because creating a drive's root can fail with an error other than
        // "already exists".
        if (isDirW(part)) continue;
        if (CreateDirectoryW(part.c_str(), nullptr)) continue;
        const DWORD e = GetLastError();
        // Another process may have made the folder between the test and the call.
        if (e == ERROR_ALREADY_EXISTS && isDirW(part)) continue;
        return sysErr(narrow(part), e);
    }
    return {};
}

std::optional<std::vector<std::string>> Win32Platform::list(const std::string& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((widen(dir) + L"\\*").c_str(), &fd);
    // nullopt means the folder could not be listed, as opposed to one with no entries.
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::string> names;
    do {
        const std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..") names.push_back(narrow(n));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

std::string Win32Platform::absolute(const std::string& path) {
    const std::wstring w = widen(path);
    // The first call returns the size with the terminator, the second the length without it. A
    // second result of n or more means the path no longer fits.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring buf(n, L'\0');
    const DWORD m = GetFullPathNameW(w.c_str(), n, buf.data(), nullptr);
    if (m == 0 || m >= n) return {};
    buf.resize(m);
    return narrow(buf);
}

std::string Win32Platform::cacheDir() {
    wchar_t* p = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &p)) && p) out = narrow(p);
    // The pointer must be freed whether or not the call succeeded; null is accepted.
    CoTaskMemFree(p);
    return out;
}

std::string Win32Platform::tempDir() {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    if (n == 0 || n > MAX_PATH + 1) return {};
    // The system's path ends in a backslash, which is removed. Stopping at three characters keeps
    // a root such as "C:\" whole.
    std::wstring w(buf, n);
    while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return narrow(w);
}

std::string Win32Platform::selfPath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A cut-off path fills the buffer exactly, so only a smaller length is complete; otherwise
        // the size doubles, from 260 to 520 and on.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    // No access rights are needed to ask for the final path, which has links resolved. If this or
    // a later step fails, the module's own name is returned.
    HANDLE h = CreateFileW(buf.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return narrow(buf);
    std::wstring fin(1024, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, fin.data(), static_cast<DWORD>(fin.size()), FILE_NAME_NORMALIZED);
    // When the buffer is too small the result is the size needed; on success it is the length
    // without the terminator.
    if (n >= fin.size()) {
        fin.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, fin.data(), static_cast<DWORD>(fin.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= fin.size()) return narrow(buf);
    fin.resize(n);
    // Turns "\\?\UNC\server\share" into "\\server\share" and "\\?\C:\x" into "C:\x". The UNC form
    // is tested first because the shorter prefix matches it too.
    if (fin.rfind(L"\\\\?\\UNC\\", 0) == 0) fin = L"\\\\" + fin.substr(8);
    else if (fin.rfind(L"\\\\?\\", 0) == 0) fin = fin.substr(4);
    return narrow(fin);
}

// Gives an empty string for a missing key or value, for one larger than bufBytes and, with
// stringOnly, for another type. An empty name reads the key's default value.
std::string Win32Platform::regValue(RegRoot root, const std::string& key, const std::string& name,
                                    size_t bufBytes, bool stringOnly) {
    HKEY k;
    if (RegOpenKeyExW(rootKey(root), widen(key).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    std::vector<BYTE> buf(bufBytes);
    DWORD type = 0, size = static_cast<DWORD>(buf.size());
    const std::wstring wname = widen(name);
    const LONG rc = RegQueryValueExW(k, name.empty() ? nullptr : wname.c_str(), nullptr, &type, buf.data(), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return {};
    // REG_EXPAND_SZ is accepted, but its variables are returned unexpanded.
    if (stringOnly && type != REG_SZ && type != REG_EXPAND_SZ) return {};
    // The size is in bytes. Stored strings may or may not include a terminator, so trailing nulls
    // are stripped.
    std::wstring w(reinterpret_cast<const wchar_t*>(buf.data()), size / sizeof(wchar_t));
    while (!w.empty() && w.back() == L'\0') w.pop_back();
    return narrow(w);
}

// Writes only below the current user's root, creating the key when needed. With empty set, value
// is ignored and a REG_NONE value without data is stored.
bool Win32Platform::regSet(const std::string& key, const std::string& name, const std::string& value,
                           bool empty) {
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, widen(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring wname = widen(name), wval = widen(value);
    const wchar_t* n = name.empty() ? nullptr : wname.c_str();
    const LONG rc = empty ? RegSetValueExW(k, n, 0, REG_NONE, nullptr, 0)
                          : RegSetValueExW(k, n, 0, REG_SZ, reinterpret_cast<const BYTE*>(wval.c_str()),
                                           static_cast<DWORD>((wval.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

// Tells the shell to refresh its file associations, so that new icons and handlers take effect.
void Win32Platform::assocChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

std::optional<std::string> Win32Platform::env(const std::string& name) {
    const std::wstring w = widen(name);
    // Cleared so that, if the size comes back as zero, the error tested below belongs to this
    // call.
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring buf(n, L'\0');
    n = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
    // The first count includes the terminator and the second does not: "abc" gives 4, then 3.
    buf.resize(n);
    return narrow(buf);
}

std::string Win32Platform::startBrowser(const std::string& exe, const std::vector<std::string>& args) {
    const std::wstring wexe = widen(exe);
    // By convention the command line repeats the program as its first argument. CreateProcessW may
    // modify this buffer, so it must be writable.
    std::wstring cmd = quoteArg(wexe);
    for (const auto& a : args) cmd += L" " + quoteArg(widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(wexe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return sysErr(exe);
    // Closing the handles does not end the browser; it only gives up the launcher's hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
}

void Win32Platform::openDefault(const std::string& target) {
    ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {
// EnumWindows passes one pointer-sized value to its callback, so the visitor travels behind this
// pointer. It lives on the stack of windows(), which outlasts the scan.
struct EnumCtx {
    const std::function<bool(const WindowInfo&)>* visit;
};

BOOL CALLBACK enumTop(HWND hwnd, LPARAM param) {
    auto* ctx = reinterpret_cast<EnumCtx*>(param);
    WindowInfo w;
    w.visible = IsWindowVisible(hwnd) != FALSE;
    if (w.visible) {
        wchar_t cls[65] = {};
        const int nc = GetClassNameW(hwnd, cls, 65);
        w.cls = narrow(std::wstring_view(cls, nc > 0 ? static_cast<size_t>(nc) : 0));
        // Titles are read only for windows of Chromium's class. Other visible windows arrive with
        // an empty title, hidden ones with no class either.
        if (w.cls.rfind("Chrome_WidgetWin", 0) == 0) {
            wchar_t title[257] = {};
            const int nt = GetWindowTextW(hwnd, title, 257);
            w.title = narrow(std::wstring_view(title, nt > 0 ? static_cast<size_t>(nt) : 0));
        }
    }
    return (*ctx->visit)(w) ? TRUE : FALSE;
}
}  // namespace

bool Win32Platform::windows(const std::function<bool(const WindowInfo&)>& visit) {
    EnumCtx ctx{&visit};
    // The result is ignored because it is also false when the visitor stops the scan. Returning
    // true means that a window list exists on this platform.
    EnumWindows(enumTop, reinterpret_cast<LPARAM>(&ctx));
    return true;
}

int64_t Win32Platform::epochMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return fileTimeMs(ft);
}

void Win32Platform::sleepMs(int64_t ms) { Sleep(static_cast<DWORD>(ms)); }

// Blocks the calling thread until the user closes the box.
void Win32Platform::messageBox(const std::string& title, const std::string& text) {
    // Topmost, or the splash (itself topmost) would hide it.
    MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

void Win32Platform::associate() { ensureAssoc(*this); }

// The qualified name is needed: a plain findBrowser would find this method instead of the shared
// function.
std::string Win32Platform::findBrowser() { return velicora::launcher::findBrowser(*this); }

}  // namespace velicora::launcher
