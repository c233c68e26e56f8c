// What the list view decides beside the rows: addresses read as device
// names, the find box, the protocol filter of the context menu and the
// sentences of the "Dati simulati" banner.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analyzer/capture.hpp"

namespace velicora::analyzer {

// Every MAC of every device and every configured interface IPv4 address
// to the device's host name; the two broadcasts to "Broadcast".
struct Names {
  std::unordered_map<std::string, std::string> m;
  // The name of an address as the list shows it, or nullptr.
  const std::string* of(std::string_view addr) const;
  // The name of a device's address only (no broadcast), or nullptr.
  const std::string* device(std::string_view addr) const;
};
Names nameMap();

// "PC1 (192.168.1.10)" for an address of a device, else the address.
std::string named(const Names& nm, const std::string& addr);

// The filter of "Filtra questo protocollo": the protocol column in lower
// case, with the names that are not filter fields turned into one.
std::string protoFilter(std::string_view proto);

// Whether "Segui il flusso TCP" applies: an IPv4 TCP segment.
bool isTcp(const CaptureRecord& r);

// The next row (after `from`, or before it backwards) whose source,
// destination, their names, protocol or information holds the query in
// lower case, wrapping around; none when no row has it. Without `from`
// the search starts at the first (last) row.
std::optional<size_t> findRow(const std::vector<const Row*>& rows, std::optional<size_t> from, std::string_view query,
                              bool back, const Names& nm);
std::string findMiss(std::string_view query);

// One sentence per simulated medium among the rows: WiFi, satellite, mobile.
std::vector<std::string> simNotes(const std::vector<const Row*>& rows);
std::vector<std::string> simNotes(bool wifi, bool sat, bool cell);

}  // namespace velicora::analyzer
