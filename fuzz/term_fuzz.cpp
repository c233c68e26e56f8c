// Random lines typed into every dialect: an answer, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/dialects.hpp"
#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/world.hpp"

namespace {

using namespace velicora;

// One device per dialect; the firewalls and the Aruba CX switches exist only
// as real models, which name their own dialect.
struct Lab {
  std::vector<std::unique_ptr<engine::ModelRecord>> models;
  std::vector<int> ids;

  void build() {
    engine::resetWorld();  // the old devices go before the models they point to
    models.clear();
    ids.clear();
    for (const char* type : {"r-cisco", "s-cisco", "r-juniper", "r-huawei", "s-huawei", "r-mikrotik", "pc", "phone",
                             "server", "s-aruba", "s-zyxel", "r-zyxel", "srv-cisco", "srv-juniper", "srv-mikrotik"})
      ids.push_back(engine::addDevice(type, 0, 0)->id);
    for (const char* cli : {"aoscx", "asa", "fortios", "panos", "pfsense", "sfos", "fireware"}) {
      auto m = std::make_unique<engine::ModelRecord>();
      m->name = cli;
      m->ports = {"port1", "port2"};
      m->cli = cli;
      auto* d = engine::addDevice(std::string(cli) == "aoscx" ? "s-cisco" : "firewall", 0, 0, nullptr, m.get());
      ids.push_back(d->id);
      models.push_back(std::move(m));
    }
    // Two of them cabled, so that pings and DHCP have somewhere to go.
    engine::connect(*engine::dev(ids[6]), "eth0", *engine::dev(ids[1]), "FastEthernet0/1");
  }
};

// Where a Cisco line is typed: the second byte of the line picks the mode,
// reached from the top each time, so that every sub-mode's rows are tried.
const char* const kIosModes[][5] = {
    {},
    {"enable"},
    {"enable", "configure terminal"},
    {"enable", "configure terminal", "interface g0/0"},
    {"enable", "configure terminal", "interface g0/0.10"},
    {"enable", "configure terminal", "interface tunnel 0"},
    {"enable", "configure terminal", "router ospf 1"},
    {"enable", "configure terminal", "router rip"},
    {"enable", "configure terminal", "ip dhcp pool P"},
    {"enable", "configure terminal", "interface fa0/1"},
    {"enable", "configure terminal", "interface range fa0/1 - 3, g0/1"},
    {"enable", "configure terminal", "vlan 10"},
    {"enable", "configure terminal", "ip routing", "interface vlan 10"},
    {"enable", "configure terminal", "interface fa0/2", "channel-group 1 mode on", "interface port-channel 1"},
};

void iosMode(cli::Term& t, unsigned char pick) {
  t.run("end");
  t.run("disable");
  for (const char* l : kIosModes[pick % std::size(kIosModes)])
    if (l) t.run(l);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Lab lab;
  lab.build();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // One line per input line; its first byte picks the device.
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    auto line = text.substr(start, nl - start);
    start = nl + 1;
    if (line.empty()) continue;
    auto* d = engine::dev(lab.ids[static_cast<unsigned char>(line[0]) % lab.ids.size()]);
    if (!d) continue;
    auto& t = cli::termOf(*d);
    line.remove_prefix(1);
    if (cli::dialectFor(*d) == &cli::IOS && !line.empty()) {
      iosMode(t, static_cast<unsigned char>(line[0]));
      line.remove_prefix(1);
    }
    t.run(line);
    // Let what the line started run a little, then free the prompt.
    engine::advanceTo(engine::W.t + 700);
    if (t.isBusy() || t.ask) t.interrupt();
  }
  return 0;
}
