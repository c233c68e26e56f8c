/*
 * Classifies an operation by its name, so that a caller can tell a user's edit from a simulation
 * step, a replaced project or undo itself. One constant map holds the answers, and fxOf is the way
 * to it from outside, because table() sits in an unnamed namespace. The lookup neither runs the
 * operation nor sees its arguments, so a name has one class however it is called. A name with no
 * entry here comes back as Fx::unset, which means a new operation needs its own row in this map.
 */
#include "api/effects.hpp"

#include <map>
#include <string>

namespace velicora::api {

namespace {

// Ops whose effect depends on their arguments (`options`, `spec`, `cfg`...)
// count as edits: an edit that changed nothing raises no change.
const std::map<std::string, Fx, std::less<>>& table() {
  // Built on the first call and constant from then on, so later calls only search it. The
  // transparent comparator std::less<> lets find() take a string_view directly, without building a
  // std::string for each lookup. A name listed twice raises no error: the map keeps just one of
  // the entries, so look for a name before adding it. The class follows what reaches the project,
  // not how active the operation looks: clipCopy is none while clipPaste is edit, and dragSet is
  // none while placeItems is edit.
  static const std::map<std::string, Fx, std::less<>> k = {
      {"reset", Fx::replace},      {"catalogue", Fx::none},    {"addDevice", Fx::edit},
      {"removeDevice", Fx::edit},  {"connect", Fx::edit},      {"removeLink", Fx::edit},
      {"rename", Fx::edit},        {"power", Fx::edit},        {"device", Fx::none},
      {"devices", Fx::none},       {"links", Fx::none},        {"advance", Fx::sim},
      {"stepTarget", Fx::none},    {"events", Fx::none},       {"captures", Fx::none},
      {"flights", Fx::none},       {"spec", Fx::edit},         {"hw", Fx::edit},
      {"placeForm", Fx::none},     {"addPort", Fx::edit},      {"removePort", Fx::edit},
      {"options", Fx::edit},       {"ping", Fx::sim},          {"traceroute", Fx::sim},
      {"job", Fx::none},           {"cancel", Fx::sim},        {"dhcpRenew", Fx::sim},
      {"send", Fx::sim},           {"setLoss", Fx::edit},      {"media", Fx::edit},
      {"psecReset", Fx::edit},     {"cfg", Fx::edit},          {"serialize", Fx::none},
      {"load", Fx::replace},       {"fileText", Fx::none},     {"read", Fx::none},
      {"check", Fx::none},         {"open", Fx::replace},      {"canon", Fx::none},
      {"sum", Fx::none},           {"verCmp", Fx::none},       {"editorInfo", Fx::none},
      {"example", Fx::replace},    {"hasWork", Fx::none},      {"notes", Fx::none},
      {"noteAdd", Fx::edit},       {"noteSet", Fx::edit},      {"noteRemove", Fx::edit},
      {"noteDup", Fx::edit},       {"noteRotate", Fx::edit},   {"groupItems", Fx::none},
      {"groupSel", Fx::edit},      {"groupMake", Fx::edit},    {"groupDelete", Fx::edit},
      {"dragSet", Fx::none},       {"placeItems", Fx::edit},   {"align", Fx::edit},
      {"duplicate", Fx::edit},     {"removeItems", Fx::edit},  {"tidy", Fx::edit},
      {"tidyUndo", Fx::edit},      {"portMenu", Fx::none},     {"cableFirst", Fx::none},
      {"cable", Fx::edit},         {"linkInfo", Fx::none},     {"linkCross", Fx::edit},
      {"tableInfo", Fx::none},     {"ifaces", Fx::none},       {"pdu", Fx::none},
      {"term", Fx::edit},          {"termState", Fx::none},    {"termKey", Fx::none},
      {"termRestore", Fx::none},   {"cheat", Fx::none},        {"script", Fx::edit},
      {"realTime", Fx::sim},       {"inspect", Fx::none},      {"hostForm", Fx::edit},
      {"ifForm", Fx::edit},        {"swPortForm", Fx::edit},   {"vlanForm", Fx::edit},
      {"stpForm", Fx::edit},       {"psecForm", Fx::edit},     {"routeForm", Fx::edit},
      {"dhcpdForm", Fx::edit},
      // undo, copy and paste, saving
      {"unBegin", Fx::none},       {"unInput", Fx::none},      {"unTouch", Fx::none},
      {"unState", Fx::none},       {"unReset", Fx::none},      {"unUndo", Fx::history},
      {"unRedo", Fx::history},     {"clipCopy", Fx::none},     {"clipHas", Fx::none},
      {"clipPaste", Fx::edit},     {"rfName", Fx::none},       {"autoText", Fx::none},
      // filtering and translation
      {"filt", Fx::none},          {"fwForm", Fx::edit},       {"aclForm", Fx::edit},
      {"natForm", Fx::edit},       {"l3Form", Fx::edit},
      // transport and services
      {"httpGet", Fx::sim},        {"dnsLookup", Fx::sim},     {"mailSend", Fx::sim},
      {"mailFetch", Fx::sim},      {"httpdForm", Fx::edit},    {"dnsdForm", Fx::edit},
      {"maildForm", Fx::edit},     {"mailcForm", Fx::edit},
      // wireless
      {"radioScan", Fx::none},     {"radioInfo", Fx::none},    {"coverage", Fx::none},
      {"wifiForm", Fx::edit},      {"cellForm", Fx::edit},     {"staWifiForm", Fx::edit},
      {"staCellForm", Fx::edit},   {"airplane", Fx::edit},     {"radioBadge", Fx::edit},
      {"raddForm", Fx::edit},
      // the analyzer reads the capture; emptying it changes no project
      {"dissect", Fx::none},       {"filter", Fx::none},       {"stats", Fx::none},
      {"flows", Fx::none},         {"follow", Fx::none},       {"pcap", Fx::none},
      {"anaRows", Fx::none},       {"anaPoints", Fx::none},    {"anaFields", Fx::none},
      {"capClear", Fx::none},      {"anaFind", Fx::none},
      // diagnostics and lab goals: probes run in a world of their own
      {"diagnose", Fx::none},      {"lamps", Fx::none},        {"goalKinds", Fx::none},
      {"goals", Fx::none},         {"goalText", Fx::none},     {"goalAdd", Fx::edit},
      {"goalSet", Fx::edit},       {"goalRemove", Fx::edit},   {"goalPicks", Fx::none},
      {"goalsEval", Fx::none},     {"grade", Fx::replace},
  };
  return k;
}

}  // namespace

// Matching is exact and case-sensitive: "ping" gives Fx::sim, while "Ping" is not in the map and
// gives Fx::unset. An unknown name is an ordinary result here, never an exception.
Fx fxOf(std::string_view op) {
  auto it = table().find(op);
  // Both calls to table() return a reference to the same static map, so an iterator from the first
  // may be compared with the end() of the second. Returning the map by value would break that.
  return it == table().end() ? Fx::unset : it->second;
}

}  // namespace velicora::api
