// The command prompt of PCs, phones, tablets and generic servers: a
// Windows-flavoured shell that also knows the Linux names of a few commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/ftp.hpp"
#include "engine/world.hpp"

namespace velicora::cli {

// Sizes, the device's files and its disk figures belong to the engine (the
// FTP server reads the same ones).
using engine::diskCapacity;
using engine::diskFree;
using engine::filesOf;
using engine::filesSet;
using engine::fmtSize;
using engine::HostFile;
using engine::parseSize;

// Whether the shell runs a command yet ("ipv6" stands for every IPv6 form);
// the others print that they are not available in this version.
bool hostReady(std::string_view cmd);

// The host's adapter report (ipconfig), every line ending in a line feed.
std::string adapterReport(const engine::Device& d);

}  // namespace velicora::cli
