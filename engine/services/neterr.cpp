#include "engine/services/neterr.hpp"

namespace velicora::engine {

std::string netErr(std::string_view code, std::string_view text, bool dns) {
  if (code == "nodns")
    return "su questo PC non è impostato un server DNS: aggiungilo nella scheda Configurazione oppure usa "
           "l'indirizzo IP";
  if (code == "nxdomain") return "il nome non esiste nel DNS";
  if (code == "timeout") return dns ? "il server DNS non risponde" : "nessuna risposta entro il tempo massimo";
  if (code == "refused") return "connessione rifiutata: il servizio è spento su quel server";
  if (code == "unreach") return "rete non raggiungibile: controlla indirizzi, gateway e route";
  if (code == "noroute") return "questo PC non ha una route verso la destinazione: controlla IP e gateway";
  return std::string(text.empty() ? code : text);
}

}  // namespace velicora::engine
