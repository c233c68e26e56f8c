// The command prompt of PCs, phones, tablets and generic servers: a
// Windows-flavoured shell that also knows the Linux names of a few commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.hpp"

namespace velicora::cli {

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
std::vector<HostFile> filesOf(const engine::Device& d);
void filesSet(engine::Device& d, const std::vector<HostFile>& files);
long long diskCapacity(const engine::Device& d);
long long diskFree(const engine::Device& d);

// Whether the shell runs a command yet ("ipv6" stands for every IPv6 form);
// the others print that they are not available in this version.
bool hostReady(std::string_view cmd);

// The host's adapter report (ipconfig), every line ending in a line feed.
std::string adapterReport(const engine::Device& d);

}  // namespace velicora::cli
