// Wireless: access points and antennas as bridges between eth0 and the
// port "radio", stations that attach by themselves to the best transmitter
// in range, mobile data with its pools, frames on the air, and 802.1X with
// the RADIUS service of servers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ipv4.hpp"
#include "engine/proto/wlan.hpp"

namespace velicora::engine {

// ---- constants ----

constexpr double kMinTechSig = 0.25;  // below it, mobile data takes the strongest
constexpr double kSigFloor = 0.05;
constexpr double kRadWait = 4000;     // for the RADIUS server's answer
constexpr double kEapRetry = 30000;   // before a refused station tries again
constexpr int kRadPort = 1812;
constexpr int kApMaxDefault = 4;
constexpr size_t kRadLogMax = 12;

// Technologies, best first, with their rank.
inline constexpr std::string_view CTECH[] = {"5G", "4G", "H+", "3G", "E"};
int techRank(std::string_view tech);  // 5G 5 … E 1, unknown 0

// ---- configuration ----

// The transmitter blocks (`wifi`, `cell`) with their defaults, values
// outside their ranges brought back in, and the bridge set to match.
void radioDefaults(Device& d);
// Station radios and the authentication service, normalised.
void stationRadioDefaults(Device& d);

// ---- state ----

// Range in table units: by power, times the band factor.
double radioRange(const Device& tx);
// The radio of a device can work at all (power, not shut, not in airplane mode).
bool radioOn(const Device& d, std::string_view ifn);
// A transmitter's radio port is up when on; a station's radio when on and
// attached to a transmitter whose radio is on.
bool radioUp(const Device& d, std::string_view port);
// The device sends on the air: access points, antennas, WiFi gateways.
bool isTransmitter(const Device& d);
// The transmitter a station's radio is attached to, or nullptr.
Device* assocOf(const Device& d, std::string_view ifn);

// ---- scanning and choosing ----

struct ScanEntry {
  Device* ap = nullptr;
  double dist = 0, sig = 0;
  std::string name;  // SSID, or the operator
  std::string sec;   // WiFi security key
  std::string tech;  // mobile technology
  bool match = false;
  std::optional<int> vlan;
  bool ok = false;
  std::string why;
};
// Networks the interface sees, strongest first. WPA2 Enterprise entries may
// start an 802.1X exchange.
std::vector<ScanEntry> radioScan(Device& d, const std::string& ifn);
// The same scan, changing nothing: an Enterprise network whose exchange
// would start now reads as the exchange would begin (kEapPending, or the
// previous refusal). For the diagnosis.
std::vector<ScanEntry> radioSee(const Device& d, const std::string& ifn);
Device* radioPick(const InterfaceConfig& ic, const std::vector<ScanEntry>& scan);
// Recompute every attachment.
void recalcRadio();
// Forces a fresh choice after a change of the device's radio settings.
void radioKick(Device& d);
// The same without recalculating: the caller's cfgChanged does it once.
void radioMark(Device& d);

// The signal of the transmitter a radio is attached to (0 when detached).
double assocSig(const Device& d, std::string_view ifn);
// Signal steps shown to the user: WiFi 1..3, mobile data 1..4; the dBm estimate.
int sigSteps(bool wifi, double sig);
int sigBars(double sig);  // 1..4, the list of networks
int sigDbm(bool wifi, double sig);

struct StationRef {
  Device* dev;
  std::string ifn;
};
std::vector<StationRef> stations(const Device& tx);

// ---- access points ----

struct ApNet {
  std::string ssid, sec, pass;
  std::optional<int> vlan;
};
// The main network, then the further ones (home gateways: only the main one).
std::vector<ApNet> apNets(const Device& ap);
bool apMulti(const Device& ap);
int apMax(const Device& ap);
// The VLAN of the network a station joined on this access point.
int staVid(const Device& ap, const Device* station);
// The bridge follows the networks' VLANs.
void apSync(Device& ap);
// The management address (Vlan1) and its gateway; no address removes the SVI.
void apMgmt(Device& ap, Ip ip, int len, Ip gw);
const char* secName(std::string_view sec);

// ---- mobile data ----

std::vector<std::string> cellTechs(const Device& ant);
std::vector<std::string> techCap(const Device& sta);
std::string ratOf(const Device& d, const std::string& ifn);
bool modeOk(std::string_view mode, std::string_view tech);
std::string techLabel(const std::vector<std::string>& techs);
const char* modeName(std::string_view mode);
void cellAttach(Device& sta, const std::string& ifn, Device& ant);

// ---- the air ----

// The management frame a capture record stands for (its `mgmt` set):
// addresses of the two radios and the access point's network.
std::optional<MgmtFrame> mgmtFrame(const CaptureRecord& rec);

bool radioXmit(Device& d, const std::string& port, const Frame& fr);
// Loss in percent over that distance for that kind of radio.
double radioLossPct(bool wifi, double dist, double range);

// ---- 802.1X ----

// While an exchange runs and no earlier refusal is known.
inline constexpr std::string_view kEapPending = "autenticazione in corso…";
// What the RADIUS service logs for a request signed with another secret.
inline constexpr std::string_view kRadBadSecret = "richiesta scartata: il segreto condiviso non coincide";

// Empty when the station may attach; else why not (yet), starting the
// exchange when it is due.
std::string eapWhy(Device& sta, const std::string& ifn, Device& ap);
// The same reason without starting anything.
std::string eapSee(const Device& sta, const std::string& ifn, const Device& ap);
void eapStart(Device& sta, const std::string& ifn, Device& ap, const std::string& key, const std::string& prev);
void eapEnd(Device& ap, int staId, bool ok, const std::string& why);
void radRx(Device& d, const std::string& ifn, const PktPtr& pkt);
// Forgets 802.1X outcomes: of one station on every access point (id > 0),
// or all of them (id 0).
void eapForget(int staId);
// The 32-bit tag of a text, in hexadecimal.
std::string tag32(std::string_view text);

// Trust in a server's certificate, as a station sees it.
struct CertCheck {
  bool trust = false;
  std::string why;
};
// The server's signed certificate (cfg.tls.cert), or nullptr.
const Json* certOf(const Device& server);
CertCheck certCheck(const Device& d, const Json* cert);
// The signature a certificate must carry.
std::string certSig(const Json& cert);

// ---- names ----

}  // namespace velicora::engine
