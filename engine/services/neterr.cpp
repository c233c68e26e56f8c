/*
 * Turns the error code of a failed request into the Italian sentence for the user, trying the
 * stage first, then a fixed table, then the caller's text.
 */
#include "engine/services/neterr.hpp"

#include <string_view>

namespace velicora::engine {

namespace {

struct Reason {
  std::string_view err, text;
};

constexpr Reason kReasons[] = {
    {"nodns",
     "su questo PC non è impostato un server DNS: aggiungilo nella scheda Configurazione oppure usa l'indirizzo IP"},
    {"nxdomain", "il nome non esiste nel DNS"},
    {"timeout", "nessuna risposta entro il tempo massimo"},
    {"refused", "connessione rifiutata: il servizio è spento su quel server"},
    {"unreach", "rete non raggiungibile: controlla indirizzi, gateway e route"},
    {"noroute", "questo PC non ha una route verso la destinazione: controlla IP e gateway"},
};

}  // namespace

std::string netErr(const std::string& err, const std::string& stage, const std::string& text) {
  // Must precede the table, whose general "timeout" sentence would hide that the DNS server was
  // the silent one.
  if (err == "timeout" && stage == "dns") return "il server DNS non risponde";
  for (auto& r : kReasons)
    if (r.err == err) return std::string(r.text);
  // A code outside the table shows the caller's text, or the bare code when that is empty.
  return text.empty() ? err : text;
}

}  // namespace velicora::engine
