// File transfer: the files kept on a device and its disk figures, the FTP
// service of a server (`ftpd`: users, anonymous access, its folders and
// files) with the checks of the panel that edits it, and the client request
// `ftpReq` that the PC shell's FTP session is made of.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.hpp"
#include "engine/proto/app.hpp"

namespace velicora::engine {

struct Device;

// ---- constants ----

constexpr int kFtpPort = 21, kFtpDataPort = 20;
// Who logs in without an account while anonymous access is on.
inline constexpr std::string_view kFtpAnon = "anonymous";

// ---- sizes, files and disk ----

// "1,5 MB", "230 kB", "512 byte".
std::string fmtSize(long long bytes);
// "250k", "1,5m", "2 GB", "900": bytes, or nothing when the text is not a
// size between 0 and 2·10^13.
std::optional<long long> parseSize(std::string_view text);

// The files kept on the device (cfg.files).
struct HostFile {
  std::string name;
  long long size = 0;
  std::string from;  // the server it came from, when downloaded
};
std::vector<HostFile> filesOf(const Device& d);
void filesSet(Device& d, const std::vector<HostFile>& files);
// Bytes of the disk; free space is nine tenths of it less every file, the
// FTP server's included. One figure for the shell and for the server.
long long diskCapacity(const Device& d);
long long diskFree(const Device& d);

// ---- configuration ----

struct FtpUser {
  std::string user, pass;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("user", user);
    v("pass", pass);
  }
};

// A file the server offers; `dir` is its folder ("/", "/pub").
struct FtpFile {
  std::string dir = "/", name;
  int64_t size = 0;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("dir", dir);
    v("name", name);
    v("size", size, Clamp{0, 2e13});
  }
};

struct FtpdCfg {
  bool on = false;
  bool anon = true;  // "anonymous" may read without a password
  std::vector<FtpUser> users;
  std::vector<std::string> dirs;  // folders besides "/", as full paths
  std::vector<FtpFile> files;
  Json extra;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("anon", anon);
    v("users", users);
    v("dirs", dirs);
    v("files", files);
  }
};

// The block on every server, off (no catalogue type is an FTP server), with
// the user "studente", a folder "/pub" and two files; paths read from a file
// are normalised and what cannot be a path is dropped.
void ftpdDefaults(Device& d);

// A folder path made absolute against `cwd`, with "." and ".." resolved:
// "/", "/pub", "/pub/esercizi".
std::string ftpPath(std::string_view cwd, std::string_view arg);

// The panel's texts. Users one per line as "user password"; the tree one
// entry per line: a folder ends with "/", a file is its path and its size.
struct FtpUsersLines {
  std::vector<FtpUser> users;
  std::optional<std::string> why;
};
FtpUsersLines ftpUsersParse(std::string_view text);
std::string ftpUsersText(const std::vector<FtpUser>& users);
struct FtpTreeLines {
  std::vector<std::string> dirs;
  std::vector<FtpFile> files;
  std::optional<std::string> why;
};
FtpTreeLines ftpTreeParse(std::string_view text);
std::string ftpTreeText(const FtpdCfg& f);

// ---- server ----

// The answer of the FTP service to a command (port 21) or a transfer
// (port 20). Logins are not remembered: `sid` names the user and the server
// checks it again on every request.
FtpReply ftpServe(Device& d, const FtpRequest& req);

// ---- client ----

// {ok, reply} or {err}: "refused", "noroute", "timeout", "unreach".
struct FtpResult {
  bool ok = false;
  std::string err;
  FtpReply reply;
};
using FtpCb = std::function<void(const FtpResult&)>;
// Sends one request to the server's port 21, or 20 for a data request;
// the callback runs once, never before 1 ms of simulated time.
void ftpReq(Device& d, uint32_t server, const FtpRequest& req, FtpCb cb);

// How long a transfer of `size` bytes keeps the client busy (ms of simulated
// time), and the seconds it reports.
double ftpBusyMs(long long size);
double ftpSecs(long long size);

}  // namespace velicora::engine
