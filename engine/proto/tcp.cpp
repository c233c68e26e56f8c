/*
 * Turns a TCP segment into text: a field table, the event label, a summary and the display rows.
 * When the segment carries an application message, the label and the start of the summary come
 * from that message, and its rows follow the TCP row.
 */
#include "engine/proto/tcp.hpp"

#include <fmt/format.h>

#include "engine/proto/ip.hpp"

namespace velicora::engine {

namespace {

using F = WireField<Tcp>;
// The order must match TcpF, since encTcp looks labels up by enumerator.
constexpr F kFields[] = {
    {"sport", "Porta sorgente", "tcp.srcport", FieldType::num, {}, [](const Tcp& t) { return FieldValue::num(t.sport); }},
    {"dport", "Porta di destinazione", "tcp.dstport", FieldType::num, {}, [](const Tcp& t) { return FieldValue::num(t.dport); }},
    {"flags", "Flag", nullptr, FieldType::choice, kTcpFlags, [](const Tcp& t) { return FieldValue::pick(t.flags); }},
    {"seq", "Numero di sequenza", "tcp.seq", FieldType::num, {}, [](const Tcp& t) { return FieldValue::num(t.seq); }},
    {"ack", "Numero di riscontro", "tcp.ack", FieldType::num, {}, [](const Tcp& t) { return FieldValue::num(t.ack); }},
    {"len", "Lunghezza dei dati", "tcp.len", FieldType::num, {}, [](const Tcp& t) { return FieldValue::num(t.len); }},
};

// The key is the short form, such as "SYN-ACK"; encTcp shows the name "SYN, ACK" instead.
const char* flagsKey(const Tcp& t) { return keyOf(kTcpFlags, t.flags); }

}  // namespace

std::span<const WireField<Tcp>> tcpFields() { return kFields; }

const char* tcpLabel(const Tcp& t) { return t.app ? appLabel(*t.app) : kTcpName.label; }

std::string tcpSumm(const IpPacket& p, const Tcp& t) {
  std::string s;
  if (t.app) s = appSumm(*t.app);
  else if (t.part) s = "TCP dati";
  else s = std::string("TCP ") + flagsKey(t);
  if (t.part) s += fmt::format(" · segmento {} di {} ({} byte)", t.part->first, t.part->second, t.len);
  if (t.rtx) s += " · ritrasmissione";
  s += fmt::format("  {}:{} → {}:{}", I(p.src), t.sport, I(p.dst), t.dport);
  return s;
}

void tcpRows(const Tcp& t, PduRows& rows) {
  rows.push_back({std::string("L4 ") + kTcpName.label, fmt::format("porta {} → {} · flag {}", t.sport, t.dport, flagsKey(t))});
  if (t.app) appRows(*t.app, rows);
}

}  // namespace velicora::engine
