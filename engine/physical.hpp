// Frames over cables: port state, transmission and landing, simulated loss,
// the shared medium of hubs, the bridge built into access routers and video
// recorders, and the rules for which cable fits which socket.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.hpp"

namespace velicora::engine {

// ---- constants ----

constexpr double HOP = 150;        // one hop on copper, ms
constexpr double HOP_FIBER = 90;   // one hop on fibre, ms
constexpr double CWIN = 30;        // collision window, ms
constexpr size_t kMaxFlights = 500;
constexpr int kMaxHops = 40;
constexpr int kMaxRetries = 15;    // a 16th collision abandons the frame
constexpr int kBackoffCap = 10;    // the exponent stops growing here
constexpr double kSlot = 2 * CWIN; // back-off unit, ms

// Loss ranges in percent of frames, per medium.
struct LossRange {
  double lo, hi;
};
constexpr LossRange kLossCopper{0.01, 0.10};
constexpr LossRange kLossFiber{0.001, 0.010};
constexpr LossRange kLossSat{0.05, 0.5};

// The token of one transmission on a hub's medium: every copy repeated from
// it shares it, so a later collision spoils the copies still travelling.
struct CollToken {
  bool bad = false;
};

// Who to ask for a retransmission after a collision.
struct CollSender {
  int dev = 0;
  std::string port;
  Frame fr;  // clean copy as the sender sent it
  int att = 0;
};

// ---- device and port state ----

bool adminUp(const Device& d, std::string_view port);
bool physUp(const Device& d, std::string_view port);
bool ifUp(const Device& d, std::string_view ifn);

// ---- moving frames ----

// Puts a frame on a port; true when at least one hop started.
bool xmit(Device& d, const std::string& port, const Frame& fr);
// The same on a cabled port whose configuration and link the caller already
// holds (switches and hubs sending on many ports).
bool xmitLink(Device& d, const std::string& port, const InterfaceConfig* pc, Link& l, const Frame& fr);
// A landed frame at a port (landing callbacks only).
void receive(Device& d, const std::string& port, const Frame& fr, Device* from);
// The hub's repeater; swRx starts with it on hubs.
void hubRx(Device& hub, const std::string& port, const Frame& fr, Device* from);
void collRetry(Device& hub, const std::shared_ptr<CollSender>& rec);

// The embedded bridge of access routers, satellite terminals and video
// recorders. `except` is a bridge port or empty.
std::vector<std::string> brPorts(const Device& d);
bool isBrPort(const Device& d, std::string_view port);
bool brOut(Device& d, const Frame& fr, std::string_view except);
void brRx(Device& d, const std::string& port, const Frame& fr, Device* from);

// ---- sockets and cables ----

// "c" copper only, "o" optical only, "x" either.
std::string medOf(std::string_view type, const ModelRecord* model, std::string_view port);
// medOf for RJ45-class sockets; empty for the others.
std::string portMed(const Device& d, std::string_view port);
std::vector<std::string> fibPorts(const Device& d);
// `media` is "fiber" or empty (copper).
std::optional<std::string> portMedWhy(const Device& d, const std::string& port, const std::string& media);
std::optional<std::string> mediaWhy(const Link& l, const std::string& media);
std::string fibText(std::string_view type, const ModelRecord* model, const std::vector<std::string>& ports);
std::string portSpan(const std::vector<std::string>& ports);

// 'i' MDI, 'x' MDI-X, nullopt when the rule does not apply.
std::optional<char> mdiOf(const Device& d, std::string_view port);
std::optional<std::string> cableWhy(const Link& l);

// Satellite links: pairing, and the figures of one hop.
std::optional<std::string> satLinkWhy(const Device& a, const std::string& pa, const Device& b,
                                      const std::string& pb);
struct SatHopInfo {
  const Device* sat = nullptr;     // the satellite end
  const Device* ground = nullptr;  // the other end
  std::string orbit, band, sky;
  double rtt = 45;
  double hop = HOP;  // time on the table, ms
  double lat = 0;    // the rest of the real one-way delay, ms
};
std::optional<SatHopInfo> satHop(const Link& l);
double satLossPct(Link& l, const SatHopInfo& s);

// ---- loss ----

double linkLoss(Link& l);
bool lossOn();
bool lossHit(double pct);
// Drop notes of a lost frame.
std::string lossNote(Link& l);
std::string satLossNote(const SatHopInfo& s, double pct);

// ---- counters (frameSize is in engine/frame.hpp) ----

void ioCount(Device& d, const std::string& port, bool rx, const Frame& fr);

}  // namespace velicora::engine
