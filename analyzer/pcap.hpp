// The classic pcap file of the shown rows (Ethernet link type).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analyzer/capture.hpp"

namespace velicora::analyzer {

struct PcapFile {
  std::vector<uint8_t> bytes;
  int count = 0;  // frames written
  int skip = 0;   // rows left out (WiFi management)
};

// `nowMs` is the wall-clock time of the export: the last frame carries it,
// the others keep their simulated spacing.
PcapFile pcap(const std::vector<const Row*>& rows, double nowMs);
// "velicora-" and the point's name, as the file is offered.
std::string pcapName(std::string_view point);

}  // namespace velicora::analyzer
