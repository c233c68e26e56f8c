/*
 * Lays out a DNS message as bytes and labelled tree nodes: a 12-byte header, one question and at
 * most one answer record. encDns drives the work; dnsName writes names as length-prefixed labels,
 * and ip6Bytes turns IPv6 text into the 16 bytes of an AAAA record. The header's flags and answer
 * count and the presence of the record follow the same answered test, so they agree.
 */
#include <fmt/format.h>

#include "engine/proto/udp_wire.hpp"

namespace velicora::engine {

// Writes each label behind its length and ends with a zero byte: "a.bc" becomes 1, 'a', 2, 'b',
// 'c', 0. Empty labels are skipped, because a zero length in the middle would end the name early;
// an empty name gives just the final zero.
void dnsName(Buf& b, std::string_view name) {
  size_t i = 0;
  while (i <= name.size()) {
    size_t dot = name.find('.', i);
    if (dot == std::string_view::npos) dot = name.size();
    auto label = name.substr(i, dot - i);
    // A label's length has six bits on the wire, as the top two mark a pointer, so longer labels
    // are cut to 63 bytes.
    if (label.size() > 63) label = label.substr(0, 63);
    if (!label.empty()) {
      b.u8(uint32_t(label.size()));
      b.raw(label);
    }
    i = dot + 1;
  }
  b.u8(0);
}

// Parses colon-separated hexadecimal groups, those before "::" into head and those after it into
// tail. Returns nullopt for anything else, including an embedded dotted IPv4 part.
std::optional<std::array<uint8_t, 16>> ip6Bytes(std::string_view s) {
  std::array<uint8_t, 16> out{};
  std::vector<uint16_t> head, tail;
  bool gap = false;
  auto* cur = &head;
  size_t i = 0;
  if (s.starts_with("::")) {
    gap = true;
    cur = &tail;
    i = 2;
  }
  while (i < s.size()) {
    size_t j = i;
    uint32_t v = 0;
    // Takes four digits at most, so v fits in 16 bits; a fifth digit then fails the colon test
    // below.
    while (j < s.size() && j - i < 4 && std::isxdigit(static_cast<unsigned char>(s[j]))) {
      char c = char(std::tolower(static_cast<unsigned char>(s[j])));
      v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
      ++j;
    }
    if (j == i) return std::nullopt;
    cur->push_back(uint16_t(v));
    if (j == s.size()) break;
    if (s[j] != ':') return std::nullopt;
    if (j + 1 < s.size() && s[j + 1] == ':') {
      // A second "::" would leave the number of zero groups on each side undetermined.
      if (gap) return std::nullopt;
      gap = true;
      cur = &tail;
      i = j + 2;
    } else {
      i = j + 1;
      // A single colon at the end promises a group that is not there.
      if (i == s.size()) return std::nullopt;
    }
  }
  size_t n = head.size() + tail.size();
  // Without "::" there must be exactly eight groups; with it at most seven, so that it stands for
  // at least one.
  if (n > 8 || (!gap && n != 8) || (gap && n == 8)) return std::nullopt;
  for (size_t k = 0; k < head.size(); ++k) {
    out[2 * k] = uint8_t(head[k] >> 8);
    out[2 * k + 1] = uint8_t(head[k]);
  }
  // The tail is aligned to the end and the gap stays zero: in "fe80::1" the group 1 lands at index
  // 7, bytes 14 and 15.
  for (size_t k = 0; k < tail.size(); ++k) {
    size_t at = 8 - tail.size() + k;
    out[2 * at] = uint8_t(tail[k] >> 8);
    out[2 * at + 1] = uint8_t(tail[k]);
  }
  return out;
}

void encDns(Buf& b, const DnsMsg& m) {
  auto t = dnsFields();
  auto lab = [&](DnsF f) { return std::string(t[size_t(f)].label) + ": "; };
  // An update that carries its new address is laid out like a response with one answer.
  bool resp = m.resp || (m.upd && m.ans);
  bool answered = resp && m.ans;
  const ValueName& type = valueOf(kDnsTypes, m.type);
  std::string typeText = fmt::format("{} ({})", type.name, type.code);
  b.grp(fmt::format("{} ({})", kDnsName.title, resp ? "risposta" : "domanda"), [&] {
    b.f(lab(DnsF::id) + hx(uint32_t(m.id) & 0xffff), [&] { b.u16(uint32_t(m.id)); });
    uint32_t flags = !resp ? 0x0100 : answered ? 0x8180 : 0x8183;
    const char* fl = !resp ? "0x0100 domanda, ricorsione richiesta"
                     : answered ? "0x8180 risposta, nessun errore"
                                : "0x8183 risposta, nome inesistente";
    b.f(std::string("Flag: ") + fl, [&] { b.u16(flags); });
    b.f("Domande: 1", [&] { b.u16(1); });
    b.f(fmt::format("Risposte: {}", answered ? 1 : 0), [&] { b.u16(answered ? 1 : 0); });
    b.f("Autorità: 0, aggiuntivi: 0", [&] {
      b.u16(0);
      b.u16(0);
    });
    b.grp(fmt::format("Domanda: {}, tipo {}, classe IN", m.q, type.name), [&] {
      b.f(lab(DnsF::q) + m.q, [&] { dnsName(b, m.q); });
      b.f("Tipo: " + typeText, [&] { b.u16(uint32_t(type.code)); });
      b.f("Classe: IN (1)", [&] { b.u16(1); });
    });
    if (!answered) return;
    const std::string& ans = *m.ans;
    b.grp(fmt::format("Risposta: {} {} {}", m.q, type.name, ans), [&] {
      // The two top bits mark a compression pointer and the rest is the offset 12, where the
      // question's name starts right after the header. This holds only while the header stays 12
      // bytes long and the question comes first.
      b.f("Nome: (rimando alla domanda)", [&] { b.u16(0xc00c); });
      b.f("Tipo: " + typeText, [&] { b.u16(uint32_t(type.code)); });
      b.f("Classe: IN (1)", [&] { b.u16(1); });
      b.f("Durata: 30 s", [&] { b.u32(30); });
      if (m.type == DnsType::MX) {
        // The data is built apart because its length is written first: for "mx.a" that is 2 bytes
        // of preference and 6 of name, so 8.
        Buf name;
        name.u16(10);
        dnsName(name, ans);
        b.f(fmt::format("Lunghezza dei dati: {}", name.size()), [&] { b.u16(uint32_t(name.size())); });
        b.f("Preferenza 10, server di posta " + ans, [&] { b.raw(name.a); });
      } else if (m.type == DnsType::AAAA) {
        b.f("Lunghezza dei dati: 16", [&] { b.u16(16); });
        // Text that does not parse becomes sixteen zero bytes, so the data still matches the
        // length just written.
        auto v6 = ip6Bytes(ans).value_or(std::array<uint8_t, 16>{});
        b.f("Indirizzo: " + ans, [&] { b.raw(v6); });
      } else {
        b.f("Lunghezza dei dati: 4", [&] { b.u16(4); });
        b.f("Indirizzo: " + ans, [&] { b.u32(ip2int(ans).value_or(0)); });
      }
    });
  });
}

}  // namespace velicora::engine
