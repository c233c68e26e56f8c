// The TCP segment on the wire.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "engine/proto/app.hpp"

namespace velicora::engine {

struct IpPacket;

enum class TcpFlags : uint8_t { SYN, SYN_ACK, ACK, PSH, FIN, FIN_ACK, RST };
// code: the flag byte; key: the name the event list shows; name: the
// analyzer's reading of the byte.
inline constexpr ValueName kTcpFlags[] = {
    {0x02, "SYN", "SYN"}, {0x12, "SYN-ACK", "SYN, ACK"}, {0x10, "ACK", "ACK"},     {0x18, "PSH", "PSH, ACK"},
    {0x11, "FIN", "FIN, ACK"}, {0x11, "FIN-ACK", "FIN, ACK"}, {0x14, "RST", "RST, ACK"},
};

struct Tcp {
  int sport = 0, dport = 0;
  TcpFlags flags = TcpFlags::SYN;
  int64_t seq = 0, ack = 0;
  int len = 0;
  std::shared_ptr<const AppMessage> app;  // on the last segment of a message
  std::optional<std::pair<int, int>> part;  // segment k of n
  std::optional<int> cw;                    // with part: the sender's window
  bool rtx = false;
  // seq, ack and len come from the engine; old records carry none of them.
  bool num = true;
};

inline constexpr ProtoName kTcpName{"TCP", "tcp", "Transmission Control Protocol"};
enum class TcpF : uint8_t { sport, dport, flags, seq, ack, len };
std::span<const WireField<Tcp>> tcpFields();
constexpr int kTcpHeaderSize = 66;

// The event-list label: the carried message's protocol, else "TCP".
const char* tcpLabel(const Tcp& t);
std::string tcpSumm(const IpPacket& p, const Tcp& t);
void tcpRows(const Tcp& t, PduRows& rows);

}  // namespace velicora::engine
