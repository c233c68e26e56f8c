// RADIUS as bytes, in the shortened form the analyzer shows: the header,
// the identifying attributes and the EAP packets of 802.1X.
#include <fmt/format.h>

#include "engine/proto/radius.hpp"
#include "engine/proto/udp_wire.hpp"

namespace velicora::engine {

namespace {

// Keeps an attribute within its one-byte length: 120 bytes of value and 2 of header make 122 at
// most.
std::string cut120(const std::string& s) { return s.size() > 120 ? s.substr(0, 120) : s; }

void fill(Buf& b, std::string_view seed, int n) {
  Filler g{fnv(seed)};
  for (int i = 0; i < n; ++i) b.u8(g.next());
}

// The length byte counts the type and length bytes too, so a value of "anna" is written with
// length 6.
void attr(Buf& b, int type, const char* name, const std::string& value) {
  std::string v = cut120(value);
  b.f(fmt::format("Attributo {} ({}): {}", name, type, v), [&] {
    b.u8(uint32_t(type));
    b.u8(uint32_t(v.size() + 2));
    b.raw(v);
  });
}

// One EAP packet inside an EAP-Message attribute; `body` writes type and data.
template <class Wr>
void eapAttr(Buf& b, const std::string& label, int code, int id, Wr&& body) {
  // The EAP packet is built apart because its length must be known twice: in its own header at
  // offset 2 and, plus 2, in the attribute around it. An identity of "anna" gives 4 + 1 + 4 = 9
  // bytes, so the attribute length is 11.
  Buf e;
  e.u8(uint32_t(code));
  e.u8(uint32_t(id & 0xff));
  e.u16(0);
  body(e);
  e.put16(2, uint32_t(e.size()));
  b.f("Attributo EAP-Message (79): " + label, [&] {
    b.u8(79);
    b.u8(uint32_t(e.size() + 2));
    b.raw(std::span<const uint8_t>(e.a));
  });
}

// Writes n + 6 bytes: the flags byte, a 5-byte TLS record header (type, version 3.3, length) and n
// filler bytes.
void tlsRecord(Buf& e, int type, std::string_view seed, int n) {
  e.u8(0);  // PEAP flags
  e.u8(uint32_t(type));
  e.u8(3);
  e.u8(3);
  e.u16(uint32_t(n));
  fill(e, seed, n);
}

}  // namespace

void encRadius(Buf& b, const RadiusMsg& m) {
  const ValueName& c = valueOf(kRadCodes, m.code);
  // One record id covers two request and answer pairs. The password or refusal step and the final
  // answers belong to the second pair and use the next id, wrapped to one byte: 255 becomes 0.
  bool second = m.eap == RadEap::password || m.eap == RadEap::rifiuto ||
                m.code == RadCode::accept || m.code == RadCode::reject;
  int rid = (m.id + (second ? 1 : 0)) % 256;
  int start = b.size();
  b.grp(fmt::format("RADIUS (versione ridotta): {}", c.name), [&] {
    b.f(fmt::format("Codice: {} ({})", c.name, c.code), [&] { b.u8(uint32_t(c.code)); });
    b.f(fmt::format("Identificativo: {} (ogni nuova richiesta ha il suo; la risposta lo ripete)", rid),
        [&] { b.u8(uint32_t(rid)); });
    // The path is kept so that the label can be replaced once the attributes are written and the
    // size is known.
    NodePath len = b.f("Lunghezza", [&] { b.u16(0); });
    b.f("Autenticatore (16 byte, calcolato con il segreto condiviso)",
        [&] { fill(b, fmt::format("rad{}{}", m.id, m.auth), 16); });
    if (!m.user.empty()) attr(b, 1, "User-Name", m.user);
    if (!m.nas.empty()) attr(b, 32, "NAS-Identifier", m.nas);
    if (!m.sta.empty()) attr(b, 31, "Calling-Station-Id", m.sta);
    switch (m.eap) {
      case RadEap::identity:
        eapAttr(b, "identità di chi chiede l'accesso (EAP Response, Identity)", 2, m.id, [&](Buf& e) {
          e.u8(1);
          // An empty user name is sent as "utente", so the identity has content.
          e.raw(m.user.empty() ? std::string("utente") : m.user);
        });
        break;
      case RadEap::password:
        eapAttr(b, "prova della password, dentro un canale protetto: il contenuto non si legge (EAP Response, PEAP)", 2,
                m.id, [&](Buf& e) {
                  e.u8(25);
                  tlsRecord(e, 0x17, fmt::format("pw{}", m.id), 48);
                });
        break;
      case RadEap::rifiuto:
        eapAttr(b, "il terminale non accetta il certificato del server (EAP Response, PEAP, avviso TLS «bad certificate»)",
                2, m.id, [&](Buf& e) {
                  e.u8(25);
                  e.u8(0);
                  // A TLS alert record: type 0x15, version 3.3, length 2, then level 2 (fatal) and
                  // description 42 (bad certificate).
                  for (uint32_t v : {0x15u, 3u, 3u, 0u, 2u, 2u, 42u}) e.u8(v);
                });
        break;
      case RadEap::none: break;
    }
    // A challenge whose certificate is not a JSON object gets no EAP attribute.
    if (m.code == RadCode::challenge && m.cert.is_object()) {
      auto str = [&](const char* k) {
        auto it = m.cert.find(k);
        // A missing key or a value that is not a string yields empty text, since get would throw
        // on another type.
        return it != m.cert.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      eapAttr(b,
              fmt::format("certificato del server: «{}», firmato da «{}» (EAP Request, PEAP; contenuto simulato)",
                          str("cn"), str("issuer")),
              1, m.id, [&](Buf& e) {
                e.u8(25);
                tlsRecord(e, 0x17, fmt::format("ct{}", m.id), 64);
              });
    }
    if (!m.msg.empty()) attr(b, 18, "Reply-Message", m.msg);
    if (m.code == RadCode::accept) {
      b.f("Attributo EAP-Message (79): EAP Success: l'access point apre la porta al terminale", [&] {
        // EAP Success has no type or data, so the packet is 4 bytes and the attribute 6. Its id is
        // the adjusted one, matching the RADIUS header.
        b.u8(79);
        b.u8(6);
        b.u8(3);
        b.u8(uint32_t(rid));
        b.u16(4);
      });
    }
    // Measured from `start`, so the message may follow other bytes already in the buffer.
    int n = b.size() - start;
    b.put16(start + 2, uint32_t(n));
    b.at(len).label = fmt::format("Lunghezza: {}", n);
  });
}

}  // namespace velicora::engine
