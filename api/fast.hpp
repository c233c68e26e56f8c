// Typed fast paths for what a view reads every display frame (the clock, the
// frames in flight, device positions) and the notifications the engine
// raised since the last look. The JSON operations say the same more slowly.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace velicora::api {

double clockNow();
int flightCount();
double eventCount();
bool hasOp(const std::string& name);
// The real time (ms) since the last display frame: the terminal scripts type
// on. Returns how many scripts still have lines (the op `realTime`).
int realTime(double ms);

// Frames in flight, six numbers each (id, from, to, t0, t1, 1 when spoilt by
// a collision), and their protocol labels in the same order.
struct FlightView {
  std::vector<double> nums;
  std::vector<std::string> protos;
};
FlightView flights();

// Device positions (id, x, y) in table order, for hit tests and drawing.
std::vector<double> positions();

// Radio on the table: four numbers per transmitter (id, range, 1 WiFi or
// 2 mobile, 1 when on) and seven per station radio (id, 1 WiFi or 2 mobile,
// 1 when on, the transmitter it is attached to or 0, signal steps, 1 when
// the badge shows dBm, the dBm estimate), with each station radio's name
// and mobile technology in use.
struct RadioView {
  std::vector<double> tx, sta;
  std::vector<std::string> ifn, tech;
};
RadioView radioView();

// The notifications raised since the last drain: their names, the devices
// they named, and after a "change" the devices, links and notes whose records
// (`records`) differ from the front end's last look. The set belongs to the
// front end, not to the world, so a reset of the world does not lose what is
// waiting.
struct Pending {
  std::set<std::string> names;
  std::set<int> devs, links, notes;
};
// Starts collecting every notification the engine raises.
void listen();
Pending drain();

}  // namespace velicora::api
