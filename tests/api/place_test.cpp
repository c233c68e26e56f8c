// What placing a device asks (a server's hardware, terminal specifications)
// and the choices given to addDevice and to the hardware op.
#include <gtest/gtest.h>

#include "tests/api/api_fixture.hpp"

namespace {

using Json = velicora::api::Json;

struct PlaceTest : velicora::test::ApiFixture {
  // Reduces a form to its keys in the order shown, so a case can check which questions are asked
  // and in what sequence.
  Json keys(const Json& form) {
    Json k = Json::array();
    for (auto& e : form) k.push_back(e["key"]);
    return k;
  }
};

TEST_F(PlaceTest, FormSaysWhatEachTypeAsks) {
  struct Case {
    const char* type;
    Json hw, spec;  // entry keys, or null when not asked
  } cases[] = {
      {"pc", nullptr, Json::array({"case", "os", "cpu", "ram", "disk", "eth", "wifi"})},
      {"tablet", nullptr, Json::array({"os", "mem", "screen", "cell"})},
      {"srv-web", Json::array({"cpu", "ram", "disk"}), nullptr},
      {"r-cisco", nullptr, nullptr},
  };
  for (auto& c : cases) {
    Json f = ok({{"op", "placeForm"}, {"type", c.type}});
    // A missing form has to be kept apart from an empty one: keys() on null would give an empty
    // list, which is not equal to the null of the case.
    EXPECT_EQ(f["hw"].is_null() ? Json() : keys(f["hw"]), c.hw) << c.type;
    EXPECT_EQ(f["spec"].is_null() ? Json() : keys(f["spec"]), c.spec) << c.type;
  }
  Json pc = ok({{"op", "placeForm"}, {"type", "pc"}})["spec"];
  EXPECT_EQ(pc[1]["label"], "Sistema operativo");
  EXPECT_EQ(pc[1]["value"], "win11");
  // A choice is a pair of the value that is stored and the label that is shown.
  EXPECT_EQ(pc[1]["choices"][2], Json::array({"linux", "Linux (Ubuntu)"}));
  Json srv = ok({{"op", "placeForm"}, {"type", "server"}})["hw"];
  EXPECT_EQ(srv[2]["value"], "ssd-1t");
  EXPECT_EQ(err({{"op", "placeForm"}, {"type", "astronave"}}), "tipo di dispositivo sconosciuto: astronave");
}

TEST_F(PlaceTest, AddDeviceTakesTheDialogsChoices) {
  Json a = ok({{"op", "addDevice"}, {"type", "pc"}, {"x", 0}, {"y", 0}, {"spec", {{"os", "linux"}, {"wifi", "si"}}}});
  Json d = ok({{"op", "device"}, {"id", a["id"]}});
  // The choice of system reaches the device's behaviour as well: with linux the packets start from
  // a TTL of 64.
  EXPECT_EQ(d["ttl"], 64);
  EXPECT_EQ(d["cfg"]["spec"]["os"], "linux");
  EXPECT_EQ(d["cfg"]["spec"]["ram"], "16 GB");  // untouched entries keep their default
  // Answering "si" to wifi gives the PC a wireless interface.
  EXPECT_TRUE(d["cfg"]["ifs"].contains("wlan0"));

  Json s = ok({{"op", "addDevice"}, {"type", "srv-web"}, {"x", 0}, {"y", 0}, {"hw", {{"disk", "hdd-4t"}, {"cpu", "nessuno"}}}});
  Json hw = ok({{"op", "device"}, {"id", s["id"]}})["cfg"]["hw"];
  EXPECT_EQ(hw, (Json{{"cpu", "xeon-e"}, {"ram", "32"}, {"disk", "hdd-4t"}}));  // a stray value falls back

  EXPECT_EQ(err({{"op", "addDevice"}, {"type", "pc"}, {"x", 0}, {"y", 0}, {"spec", "linux"}}),
            "il campo «spec» deve essere un oggetto");
  EXPECT_EQ(err({{"op", "addDevice"}, {"type", "srv-web"}, {"x", 0}, {"y", 0}, {"hw", {{"ram", 64}}}}),
            "la scelta «ram» deve essere un testo");
  // Two is the PC and the server from above, so neither refused request left a device behind.
  EXPECT_EQ(ok({{"op", "devices"}})["devices"].size(), 2u);  // refused requests place nothing
}

TEST_F(PlaceTest, HardwareOpReadsAndChanges) {
  int srv = add("srv-nas");
  // Only the named part changes; cpu and disk keep their defaults. The answer carries the new
  // state three ways: the stored values, the rows to display and the form with its current
  // choices.
  Json r = ok({{"op", "hw"}, {"id", srv}, {"hw", {{"ram", "128"}}}});
  EXPECT_EQ(r["hw"], (Json{{"cpu", "xeon-e"}, {"ram", "128"}, {"disk", "ssd-1t"}}));
  // The stored value is the bare "128"; the unit is added only in the text to show.
  EXPECT_EQ(r["rows"][1], (Json{{"label", "Memoria RAM"}, {"shown", "128 GB"}, {"key", "ram"}}));
  EXPECT_EQ(r["form"][1]["value"], "128");
  int pc = add("pc");
  EXPECT_EQ(err({{"op", "hw"}, {"id", pc}}), "PC1 non è un server: non ha hardware da scegliere");
}

}  // namespace
