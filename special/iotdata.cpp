/*
 * Holds the fixed data for connected objects and the categories they are listed under, with
 * lookups by key. Each list is built on the first call that needs it, inside a function-local
 * static, and handed out afterwards by const reference, so the lookups return pointers into one
 * shared copy. An unknown key gives a null pointer. An entry names its category by key alone, so
 * the two lists meet only through matching strings.
 */
#include "special/iotdata.hpp"

#include <algorithm>

namespace velicora::special {

namespace {

// Builds the whole table from one braced list. The entries use designated initializers, which
// C++20 accepts only in the order IotEntry declares its members: .measures before .z, .run before
// .lo, .unit before .load. A member left out keeps its default, so an entry without .wifi has it
// false and one without .run has an empty optional. The vector is filled by copying from the
// initializer list, strings included, which is why iotTable() keeps the result instead of calling
// this again.
std::vector<IotEntry> buildTable() {
  // Measures are positional: {"luminosità", "lux", 300, 120} gives label, unit, base and
  // amplitude, and a fifth value sets the mode; those with a mode have amplitude 0. The plug uses
  // .load for the whole object, while clima marks just its power "on", so its room temperature is
  // not tied to the switch. Entries of class lvl state lo, hi and def together, and write lo = 0
  // out because an unset optional is not 0. Select a category by cat, not by position: mbgw (edi)
  // and lgw (cit) come after the fv entries.
  return {
      // Alarm and safety. Wired detectors and the siren sit on a panel terminal.
      {.key = "pir", .name = "Sensore di movimento (PIR)", .cat = "all", .cls = "al", .mark = "PIR",
       .measures = {{"luminosità", "lux", 300, 120}}, .z = true},
      {.key = "pirx", .name = "Sensore di movimento da esterno a doppia tecnologia", .cat = "all",
       .cls = "al", .mark = "PIR+", .measures = {{"luminosità", "lux", 8000, 0, "sun"}}, .z = true},
      {.key = "door", .name = "Contatto magnetico per porta o finestra", .cat = "all", .cls = "al",
       .mark = "MAG", .z = true},
      {.key = "vibr", .name = "Sensore di vibrazione antiscasso", .cat = "all", .cls = "al", .mark = "VIB",
       .measures = {{"vibrazione", "g", 0.02, 0.01}}, .z = true},
      {.key = "varco", .name = "Barriera a infrarossi per varco", .cat = "all", .cls = "al", .mark = "BAR",
       .z = true},
      {.key = "panic", .name = "Pulsante antipanico", .cat = "all", .cls = "al24", .mark = "PAN", .z = true},
      {.key = "smoke", .name = "Rivelatore di fumo", .cat = "all", .cls = "al24", .mark = "FUMO",
       .measures = {{"temperatura", "°C", 22, 1.5}}, .z = true},
      {.key = "gas", .name = "Rivelatore di gas metano e GPL", .cat = "all", .cls = "al24", .mark = "GAS",
       .measures = {{"concentrazione di gas", "% LIE", 0.6, 0.4}}, .z = true},
      {.key = "co", .name = "Rivelatore di monossido di carbonio", .cat = "all", .cls = "al24", .mark = "CO",
       .measures = {{"monossido di carbonio", "ppm", 4, 2}}, .z = true},
      {.key = "water", .name = "Sensore di allagamento", .cat = "all", .cls = "al24", .mark = "H2O",
       .measures = {{"umidità", "%", 45, 5}}, .z = true},
      {.key = "siren", .name = "Sirena da esterno con lampeggiante", .cat = "all", .cls = "sw", .mark = "SIR",
       .measures = {{"tensione della batteria", "V", 13.6, 0.1}}, .z = true},
      {.key = "keypad", .name = "Tastiera dell'antifurto", .cat = "all", .cls = "kp", .mark = "TAST"},

      // Entrances and automation.
      {.key = "bell", .name = "Campanello smart", .cat = "acc", .cls = "ev", .mark = "CAMP"},
      {.key = "intercom", .name = "Citofono IP", .cat = "acc", .cls = "ev", .mark = "CIT"},
      {.key = "vintercom", .name = "Videocitofono IP", .cat = "acc", .cls = "vid", .mark = "VCIT"},
      {.key = "badge", .name = "Lettore di badge per il controllo accessi", .cat = "acc", .cls = "ev",
       .mark = "BADG"},
      {.key = "gate-s", .name = "Cancello scorrevole motorizzato", .cat = "acc", .cls = "open", .mark = "CANC",
       .measures = {{"temperatura del motore", "°C", 30, 3}}, .run = 12},
      {.key = "gate-b", .name = "Cancello a battente motorizzato", .cat = "acc", .cls = "open", .mark = "CANB",
       .measures = {{"temperatura del motore", "°C", 28, 3}}, .run = 16},
      {.key = "lock", .name = "Serratura elettronica", .cat = "acc", .cls = "open", .mark = "SERR", .run = 1},

      // Smart home.
      {.key = "shutter", .name = "Tapparella motorizzata", .cat = "casa", .cls = "lvl", .mark = "TAPP",
       .lo = 0, .hi = 100, .def = 0},
      {.key = "thermo", .name = "Termostato smart", .cat = "casa", .cls = "lvl", .mark = "TERM",
       .measures = {{"temperatura", "°C", 20, 1.5}, {"umidità", "%", 50, 6}}, .lo = 5, .hi = 30, .def = 20,
       .unit = "°C"},
      {.key = "valve", .name = "Valvola termostatica del termosifone", .cat = "casa", .cls = "lvl",
       .mark = "VALV", .measures = {{"temperatura", "°C", 19.5, 1.2}}, .lo = 5, .hi = 30, .def = 20,
       .unit = "°C", .wifi = true},
      {.key = "plug", .name = "Presa smart", .cat = "casa", .cls = "sw", .mark = "PRES",
       .measures = {{"potenza", "W", 60, 8}, {"corrente", "A", 0.26, 0.04}}, .load = true, .wifi = true},
      {.key = "appl", .name = "Lavatrice smart", .cat = "casa", .cls = "sw", .mark = "ELET",
       .measures = {{"potenza", "W", 450, 200}}, .load = true, .wifi = true},
      {.key = "lamp", .name = "Lampadina smart", .cat = "casa", .cls = "lvl", .mark = "LUCE",
       .measures = {{"potenza", "W", 9, 0, "on"}}, .lo = 0, .hi = 100, .def = 0, .unit = "%", .wifi = true},
      {.key = "relay", .name = "Relè smart da quadro elettrico", .cat = "casa", .cls = "sw", .mark = "RELE",
       .measures = {{"potenza", "W", 1200, 150}}, .load = true},
      {.key = "clima", .name = "Climatizzatore smart", .cat = "casa", .cls = "sw", .mark = "CLIM",
       .measures = {{"temperatura ambiente", "°C", 25, 1.5}, {"potenza", "W", 900, 0, "on"}}},
      {.key = "speaker", .name = "Altoparlante smart con sensori", .cat = "casa", .cls = "ms", .mark = "ALT",
       .measures = {{"rumore ambiente", "dB", 42, 6}, {"temperatura", "°C", 21, 1}}, .wifi = true},
      {.key = "robot", .name = "Robot aspirapolvere", .cat = "casa", .cls = "sw", .mark = "ROB",
       .measures = {{"batteria", "%", 80, 15}}, .wifi = true},
      {.key = "irrig", .name = "Centralina di irrigazione", .cat = "casa", .cls = "sw", .mark = "IRR",
       .measures = {{"portata d'acqua", "l/min", 12, 0, "on"}, {"umidità del terreno", "%", 35, 8}}},

      // Buildings and industry. Field devices talk Modbus on an RS485 bus.
      {.key = "smeter", .name = "Contatore di energia", .cat = "edi", .cls = "ms", .mark = "kWh",
       .measures = {{"potenza", "W", 3200, 900}, {"tensione", "V", 230, 3}, {"energia di oggi", "kWh", 28.5, 0.3}},
       .mb = true},
      {.key = "occ", .name = "Sensore di presenza persone", .cat = "edi", .cls = "ms", .mark = "OCC",
       .measures = {{"persone nella stanza", "", 14, 9}, {"CO2", "ppm", 700, 180}}},
      {.key = "plc", .name = "PLC di automazione", .cat = "edi", .cls = "sw", .mark = "PLC",
       .measures = {{"pezzi all'ora", "", 120, 40}, {"temperatura del quadro", "°C", 34, 2}}, .mb = true},
      {.key = "motor", .name = "Motore con inverter", .cat = "edi", .cls = "ms", .mark = "MOT",
       .measures = {{"velocità", "giri/min", 1450, 30}, {"corrente", "A", 8.2, 0.6}, {"temperatura", "°C", 55, 3}},
       .mb = true},
      {.key = "rfid", .name = "Lettore RFID di magazzino", .cat = "edi", .cls = "ev", .mark = "RFID"},
      {.key = "logger", .name = "Datalogger di temperatura e umidità", .cat = "edi", .cls = "ms", .mark = "LOG",
       .measures = {{"temperatura", "°C", 18, 2}, {"umidità", "%", 55, 5}}, .mb = true},
      {.key = "agv", .name = "Carrello a guida automatica (AGV)", .cat = "edi", .cls = "ms", .mark = "AGV",
       .measures = {{"batteria", "%", 70, 20}, {"velocità", "m/s", 1.1, 0.4}}, .wifi = true},

      // City, health and agriculture.
      {.key = "semaf", .name = "Semaforo intelligente", .cat = "cit", .cls = "ms", .mark = "SEM",
       .measures = {{"veicoli all'ora", "", 540, 120}}},
      {.key = "park", .name = "Sensore di parcheggio", .cat = "cit", .cls = "ms", .mark = "P",
       .measures = {{"posti liberi", "", 6, 5}}, .wifi = true},
      {.key = "air", .name = "Centralina della qualità dell'aria", .cat = "cit", .cls = "ms", .mark = "ARIA",
       .measures = {{"PM10", "µg/m³", 28, 9}, {"PM2,5", "µg/m³", 17, 6}, {"CO2", "ppm", 420, 30}}},
      {.key = "bin", .name = "Cestino smart", .cat = "cit", .cls = "ms", .mark = "CEST",
       .measures = {{"riempimento", "%", 55, 30}}, .wifi = true},
      {.key = "lampione", .name = "Lampione stradale smart", .cat = "cit", .cls = "lvl", .mark = "LAMP",
       .measures = {{"potenza", "W", 85, 0, "on"}}, .lo = 0, .hi = 100, .def = 0, .unit = "%"},
      {.key = "wear", .name = "Braccialetto indossabile", .cat = "cit", .cls = "ms", .mark = "BRAC",
       .measures = {{"battito cardiaco", "bpm", 72, 8}, {"passi di oggi", "", 4500, 2000}}, .wifi = true},
      {.key = "med", .name = "Misuratore di parametri vitali", .cat = "cit", .cls = "ms", .mark = "MED",
       .measures = {{"pressione massima", "mmHg", 125, 8}, {"pressione minima", "mmHg", 80, 5},
                    {"saturazione", "%", 97, 1.2}},
       .wifi = true},
      {.key = "sos", .name = "Pulsante SOS da polso", .cat = "cit", .cls = "al24", .mark = "SOS", .wifi = true},
      {.key = "soil", .name = "Sensore di umidità del terreno", .cat = "cit", .cls = "ms", .mark = "SUOL",
       .measures = {{"umidità del terreno", "%", 32, 7}, {"temperatura del terreno", "°C", 16, 2}}, .wifi = true},
      {.key = "meteo", .name = "Stazione meteo", .cat = "cit", .cls = "ms", .mark = "MET",
       .measures = {{"temperatura", "°C", 18, 4}, {"umidità", "%", 60, 12}, {"vento", "km/h", 12, 6},
                    {"pressione", "hPa", 1013, 4}}},
      {.key = "collar", .name = "Collare GPS per il bestiame", .cat = "cit", .cls = "ms", .mark = "COLL",
       .measures = {{"battito cardiaco", "bpm", 68, 7}, {"temperatura corporea", "°C", 38.6, 0.3}}, .wifi = true},

      // Photovoltaics and energy.
      {.key = "inverter", .name = "Inverter fotovoltaico con datalogger", .cat = "fv", .cls = "ms", .mark = "INV",
       .measures = {{"potenza prodotta", "W", 6000, 0, "sun"}, {"tensione di stringa", "V", 610, 25},
                    {"energia di oggi", "kWh", 18.4, 0.04}},
       .mb = true, .pv = true},
      {.key = "pvmeter", .name = "Contatore di scambio con la rete", .cat = "fv", .cls = "ms", .mark = "SCAM",
       .measures = {{"scambio con la rete", "W", 1800, 0, "grid"}, {"tensione", "V", 230, 2}}, .mb = true,
       .pv = true},
      {.key = "pvan", .name = "Analizzatore di stringa fotovoltaica", .cat = "fv", .cls = "ms", .mark = "ANAL",
       .measures = {{"corrente di stringa", "A", 9.5, 0, "sun"}, {"tensione di stringa", "V", 600, 20}},
       .mb = true, .pv = true},
      {.key = "pvmeteo", .name = "Sensore di irraggiamento solare", .cat = "fv", .cls = "ms", .mark = "SOLE",
       .measures = {{"irraggiamento", "W/m²", 1000, 0, "sun"}, {"temperatura dei moduli", "°C", 38, 6}},
       .pv = true},
      {.key = "battery", .name = "Batteria di accumulo", .cat = "fv", .cls = "ms", .mark = "BATT",
       .measures = {{"stato di carica", "%", 65, 20}, {"potenza", "W", 1500, 800}}, .mb = true, .pv = true},
      {.key = "evse", .name = "Colonnina di ricarica per auto elettriche", .cat = "fv", .cls = "sw",
       .mark = "EV", .measures = {{"potenza di ricarica", "kW", 7.4, 0.3}}, .load = true},

      // Gateways: the RS485 bus and LoRaWAN sensors reach the network through them.
      {.key = "mbgw", .name = "Gateway Modbus RS485 ↔ Ethernet", .cat = "edi", .cls = "mb", .mark = "MBGW"},
      {.key = "lgw", .name = "Gateway LoRaWAN", .cat = "cit", .cls = "lgw", .mark = "LORA"},
  };
}

}  // namespace

// The vector is const once built, so it does not reallocate and its entries keep their addresses.
// References and pointers into it therefore stay valid until static objects are destroyed at exit.
const std::vector<IotEntry>& iotTable() {
  // The static is initialized the first time control passes here, and the language makes
  // concurrent first callers wait until that is done. A static initializer in another source file
  // can also call iotTable() without depending on the order in which files are initialized.
  static const std::vector<IotEntry> table = buildTable();
  return table;
}

// Finds an entry by its bare key with a linear scan. The match is exact and case-sensitive: "pir"
// finds the motion sensor, while "iot-pir" and "PIR" find nothing, so a caller holding a catalogue
// type has to strip "iot-" first. Keys need to be unique, because the scan stops at the first
// match and a later duplicate could not be reached.
const IotEntry* iotEntry(std::string_view key) {
  const auto& t = iotTable();
  // The view is compared with the stored string by content and without a temporary string; it is
  // not kept, so key need only live as long as this call.
  auto it = std::find_if(t.begin(), t.end(), [&](const IotEntry& e) { return e.key == key; });
  // The end iterator has to be ruled out before &*it turns the iterator into a plain pointer. The
  // table still owns the entry, so the caller must not delete it.
  return it == t.end() ? nullptr : &*it;
}

// These keys must stay equal to the cat strings in buildTable(). Nothing checks the pairing: an
// entry whose cat is missing here would make iotCategory(e.cat) return null. A category does not
// imply a flag either: evse is listed under fv, yet its pv is false.
const std::vector<IotCategory>& iotCategories() {
  // Each pair is a key and its Italian name. "all" is the key of the alarm category and not a
  // wildcard: selecting entries by it gives the 12 alarm and safety objects, not the whole table.
  static const std::vector<IotCategory> cats = {
      {"all", "Allarme e sicurezza"},         {"acc", "Ingressi e automazioni"},
      {"casa", "Casa intelligente"},          {"edi", "Edifici e industria"},
      {"cit", "Città, salute e agricoltura"}, {"fv", "Fotovoltaico ed energia"},
  };
  return cats;
}

// Follows the same contract as iotEntry(): exact match, a pointer into the static list, null when
// nothing matches. An empty key gives null too, since no category has an empty key.
const IotCategory* iotCategory(std::string_view key) {
  const auto& c = iotCategories();
  auto it = std::find_if(c.begin(), c.end(), [&](const IotCategory& x) { return x.key == key; });
  return it == c.end() ? nullptr : &*it;
}

// value_or() tells an absent figure from a stated one. gate-s gives 12, gate-b 16 and lock 1, so
// the entries of class open all use their own figure. The 5 is reached for entries without .run,
// such as door; getting 5 back does not show that an object can open.
int iotRun(const IotEntry& e) { return e.run.value_or(5); }

}  // namespace velicora::special
