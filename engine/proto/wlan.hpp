// The 802.11 management frames that joining and leaving an access point
// leave in the capture ring (the behaviour is engine/radio.hpp).
#pragma once

#include "engine/proto/field.hpp"

namespace velicora::engine {

enum class MgmtKind : uint8_t {
  probeReq, probeResp, authReq, authResp, assocReq, assocResp, eapol1, eapol2, eapol3, eapol4, disassoc, deauth
};
// Wire codes are the subtype (management) or the key message number (EAPOL).
inline constexpr ValueName kMgmtKinds[] = {
    {4, "probe-req", "Probe Request"},   {5, "probe-resp", "Probe Response"},
    {11, "auth-req", "Authentication"},  {11, "auth-resp", "Authentication (risposta)"},
    {0, "assoc-req", "Association Request"}, {1, "assoc-resp", "Association Response"},
    {1, "eapol1", "EAPOL chiave 1/4"},   {2, "eapol2", "EAPOL chiave 2/4"},
    {3, "eapol3", "EAPOL chiave 3/4"},   {4, "eapol4", "EAPOL chiave 4/4"},
    {10, "disassoc", "Disassociation"},  {12, "deauth", "Deauthentication"}};

// One management frame between a station and its access point.
struct MgmtFrame {
  MgmtKind kind = MgmtKind::probeReq;
  Mac src, dst;
  std::string ssid;
  bool operator==(const MgmtFrame&) const = default;
};

inline constexpr ProtoName kWlanName{"802.11", "wlan", "IEEE 802.11 Wireless LAN"};
enum class MgmtF : uint8_t { kind, src, dst, ssid };
std::span<const WireField<MgmtFrame>> mgmtFields();
constexpr int kMgmtSize = 60;

std::string mgmtSumm(const MgmtFrame& m);
void mgmtRows(const MgmtFrame& m, PduRows& rows);

}  // namespace velicora::engine
