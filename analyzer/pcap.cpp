/*
 * Serialises rows into a file header of 24 bytes followed, for each frame, by a 16-byte record
 * header and the frame's bytes. Bytes kept in the row are reused except for WiFi; otherwise
 * dissect rebuilds them with the state from stOf, so sync has to run over the records first.
 */
#include "analyzer/pcap.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf16.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

constexpr uint32_t kMagic = 0xa1b2c3d4;
constexpr uint32_t kSnap = 262144;
constexpr uint32_t kLinkEthernet = 1;

// A run of other characters becomes one hyphen, at the ends too: "Router 1 (a)" gives
// "router-1-a-".
std::string slug(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : base::jsLower(s)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap) out += '-';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  if (gap) out += '-';
  return out;
}

}  // namespace

PcapFile pcap(const std::vector<const Row*>& rows, double nowMs) {
  PcapFile f;
  Buf b;
  b.l32(kMagic);
  b.l16(2);
  b.l16(4);
  b.l32(0);
  b.l32(0);
  b.l32(kSnap);
  b.l32(kLinkEthernet);
  double base = rows.empty() ? 0 : nowMs - rows.back()->rec->t;
  for (auto* r : rows) {
    std::vector<uint8_t> eth;
    if (r->rec->media == "wifi") {
      auto d = dissect(*r->rec, stOf(*r->rec), DissectOpts{true});
      if (!d) {
        ++f.skip;
        continue;
      }
      eth = std::move(d->bytes);
    } else if (!r->d.bytes.empty()) {
      eth = r->d.bytes;
    } else if (auto d = dissect(*r->rec, stOf(*r->rec))) {
      eth = std::move(d->bytes);
    }
    // The pcap header holds 32-bit seconds since 1970.
    double ms = std::clamp(base + r->rec->t, 0.0, 4294967295.0 * 1000);
    double sec = std::floor(ms / 1000);
    double usec = std::round((ms - sec * 1000) * 1000);
    // Rounding can fill the second: 1999.9996 ms gives 1 s and 1000000 µs, which is carried to 2 s
    // and 0.
    if (usec >= 1000000) {
      sec += 1;
      usec -= 1000000;
    }
    b.l32(uint32_t(int64_t(sec)));
    b.l32(uint32_t(usec));
    // Captured and original length are equal because no frame is cut.
    b.l32(uint32_t(eth.size()));
    b.l32(uint32_t(eth.size()));
    b.raw(eth);
    ++f.count;
  }
  f.bytes = std::move(b.a);
  return f;
}

std::string pcapName(std::string_view point) {
  std::string name;
  if (point == "all") name = "tutti";
  else if (!point.empty() && point[0] == 'l') name = "collegamento-" + std::string(point.substr(1));
  else if (point.size() > 1) {
    // The first character is a prefix and the rest a device id; an unknown id falls back to the
    // point's own text.
    int id = std::atoi(std::string(point.substr(1)).c_str());
    Device* d = dev(id);
    name = d ? d->cfg.hostname : std::string(point);
  }
  return "velicora-" + slug(name) + ".pcap";
}

}  // namespace velicora::analyzer
