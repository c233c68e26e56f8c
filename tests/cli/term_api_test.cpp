// The terminal operations of the api.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "tests/api/api_fixture.hpp"
#include "engine/clock.hpp"
#include "engine/world.hpp"

using velicora::api::call;
using Json = velicora::api::Json;

namespace {

struct TermApi : velicora::test::ApiFixture {
  // Types one line through the api and gives back the reply, whose out holds only what this line
  // added, while termState returns the whole buffer.
  Json line(int id, const std::string& l) { return ok({{"op", "term"}, {"id", id}, {"line", l}}); }
};

TEST_F(TermApi, LinesAndState) {
  int pc = add("pc");
  Json r = line(pc, "fsutil file createnew a.txt 10");
  // The echo, prompt included, is part of out.
  EXPECT_EQ(r["out"], "C:\\>fsutil file createnew a.txt 10\nFile a.txt creato (10 byte).\n");
  EXPECT_EQ(r["prompt"], "C:\\>");
  EXPECT_EQ(r["busy"], false);
  // The cleared field is left out, not set to false, when the line did not clear the screen.
  EXPECT_FALSE(r.contains("cleared"));
  Json s = ok({{"op", "termState"}, {"id", pc}});
  EXPECT_EQ(s["cli"], true);
  // The greeting was written when the terminal was created, before the line was typed, so it shows
  // up in buf but not in out.
  EXPECT_EQ(s["buf"], "Prompt dei comandi di PC1. Digita \"help\" per l'elenco.\n\n" + r["out"].get<std::string>());
  EXPECT_EQ(s["hist"], Json::array({"fsutil file createnew a.txt 10"}));
  Json c = line(pc, "cls");
  // Clearing also removes the echo of cls itself, so nothing is left to report and cleared tells
  // the screen to empty itself.
  EXPECT_EQ(c["out"], "");
  EXPECT_EQ(c["cleared"], true);
  EXPECT_EQ(ok({{"op", "termState"}, {"id", pc}})["buf"], "");
}

TEST_F(TermApi, BusyHidesThePromptAndCtrlCFreesIt) {
  int pc = add("pc");
  // Simulated time stands still in this test, so the DHCP request stays open and the terminal
  // stays busy until ctrl-c.
  Json r = line(pc, "ipconfig /renew");
  EXPECT_EQ(r["busy"], true);
  EXPECT_EQ(r["prompt"], "");
  // A line sent to a busy terminal is no error for the api: the call succeeds and adds no text.
  EXPECT_EQ(line(pc, "dir")["out"], "");  // refused while busy
  Json k = ok({{"op", "termKey"}, {"id", pc}, {"key", "ctrl-c"}});
  EXPECT_EQ(k["out"], "^C\n");
  EXPECT_EQ(k["busy"], false);
  EXPECT_EQ(k["prompt"], "C:\\>");
  Json l = ok({{"op", "termKey"}, {"id", pc}, {"key", "ctrl-l"}});
  EXPECT_EQ(l["cleared"], true);
  EXPECT_EQ(ok({{"op", "termState"}, {"id", pc}})["buf"], "");
  EXPECT_EQ(err({{"op", "termKey"}, {"id", pc}, {"key", "ctrl-z"}}), "il campo «key» vale \"ctrl-c\" o \"ctrl-l\"");
}

TEST_F(TermApi, DevicesOffOrWithoutTerminal) {
  int pc = add("pc");
  int ap = add("ap");
  // Asking for the state of a device without a terminal succeeds with cli false, while the
  // operations that need one, term and cheat, return an error.
  EXPECT_EQ(ok({{"op", "termState"}, {"id", ap}}), (Json{{"ok", true}, {"cli", false}}));
  EXPECT_EQ(err({{"op", "term"}, {"id", ap}, {"line", "x"}}), "AP1 non ha un terminale");
  EXPECT_EQ(err({{"op", "cheat"}, {"id", ap}}), "AP1 non ha un terminale");
  EXPECT_EQ(err({{"op", "term"}, {"id", 99}, {"line", "x"}}), "non c'è un dispositivo con id 99");
  ok({{"op", "power"}, {"id", pc}, {"on", false}});
  Json s = ok({{"op", "termState"}, {"id", pc}});
  // For a device that is off, termState still succeeds and carries the text to show in the off
  // field; typing a line or running a script is refused with the shorter message below.
  EXPECT_EQ(s["off"], Json::array({"Il dispositivo è spento.", "Accendilo dalla scheda Pannello per usare il terminale."}));
  EXPECT_EQ(s["prompt"], "");
  const std::string toast = "Il dispositivo è spento: accendilo dalla scheda Pannello.";
  EXPECT_EQ(err({{"op", "term"}, {"id", pc}, {"line", "dir"}}), toast);
  EXPECT_EQ(err({{"op", "script"}, {"id", pc}, {"lines", Json::array({"dir"})}}), toast);
  // The same power-off with fault set gives a different text: the device counts as hung and has to
  // be restarted.
  ok({{"op", "power"}, {"id", pc}, {"on", false}, {"fault", true}});
  EXPECT_EQ(ok({{"op", "termState"}, {"id", pc}})["off"],
            Json::array({"Il dispositivo è bloccato e non risponde.", "Riavvialo dalla scheda Pannello."}));
  ok({{"op", "power"}, {"id", pc}, {"on", true}});
  // Neither the refused line nor the refused script has left anything in the history.
  EXPECT_EQ(ok({{"op", "termState"}, {"id", pc}})["hist"], Json::array());
}

TEST_F(TermApi, BadArguments) {
  int pc = add("pc");
  EXPECT_EQ(err({{"op", "term"}, {"id", pc}}), "manca il campo «line»");
  EXPECT_EQ(err({{"op", "term"}, {"id", pc}, {"line", 5}}), "il campo «line» deve essere un testo");
  EXPECT_EQ(err({{"op", "script"}, {"id", pc}, {"lines", "dir"}}), "il campo «lines» deve essere un elenco di testi");
  // One entry that is not a string refuses the whole list, even though "dir" before it is valid.
  EXPECT_EQ(err({{"op", "script"}, {"id", pc}, {"lines", Json::array({"dir", 3})}}),
            "il campo «lines» deve essere un elenco di testi");
  // Here hist is missing altogether, yet the message is the one for a wrong type, unlike the
  // missing line field above.
  EXPECT_EQ(err({{"op", "termRestore"}, {"id", pc}, {"buf", "x"}}), "il campo «hist» deve essere un elenco di testi");
}

TEST_F(TermApi, Cards) {
  int pc = add("pc");
  int r = add("r-cisco");
  int srv = add("srv-huawei");
  Json c = ok({{"op", "cheat"}, {"id", pc}});
  EXPECT_EQ(c["key"], "generic:host");
  EXPECT_EQ(c["intro"],
            "Esempi nella sintassi del prompt dei comandi. «Esegui» li digita nel terminale così come sono: adatta "
            "prima porte e indirizzi alla tua rete, oppure ricopiali a mano.");
  // The fatal check comes first because the next statement reads snippets[0].
  ASSERT_EQ(c["snippets"].size(), 4u);
  EXPECT_EQ(c["snippets"][0], (Json{{"title", "Indirizzo statico con DNS"},
                                    {"script", "ipconfig 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.3"}}));
  EXPECT_EQ(c["helpTitle"], "Tutti i comandi simulati");
  EXPECT_EQ(c["help"][0], "Comandi disponibili:");
  Json k = ok({{"op", "cheat"}, {"id", r}});
  EXPECT_EQ(k["key"], "cisco:router");
  // rfind with position 0 can match only at the very start, so this is a prefix test; the rest of
  // the intro is left unchecked.
  EXPECT_EQ(k["intro"].get<std::string>().rfind("Esempi nella sintassi Cisco IOS. ", 0), 0u);
  Json s = ok({{"op", "cheat"}, {"id", srv}});
  EXPECT_EQ(s["key"], "srv:huawei");
  EXPECT_EQ(s["intro"].get<std::string>().rfind("Esempi nella sintassi tipo Huawei di questo server. ", 0), 0u);
  EXPECT_FALSE(s["help"].empty());
}

// Until a vendor dialect has its commands, its card offers nothing to run and
// its help says so, rather than listing what every line refuses.
TEST_F(TermApi, CardsOfDialectsStillWithoutCommands) {
  struct Case {
    const char* type;
    const char* key;
    const char* system;
  } cases[] = {
      {"r-juniper", "juniper:router", "Juniper Junos"},  {"s-juniper", "juniper:switch", "Juniper Junos"},
      {"r-huawei", "huawei:router", "Huawei VRP"},       {"s-huawei", "huawei:switch", "Huawei VRP"},
      {"r-mikrotik", "mikrotik:router", "MikroTik RouterOS"},
  };
  for (auto& c : cases) {
    // Each case adds its device to the same world, so the card must depend on the type and not on
    // the device's id or name.
    Json k = ok({{"op", "cheat"}, {"id", add(c.type)}});
    EXPECT_EQ(k["key"], c.key);
    EXPECT_EQ(k["snippets"], Json::array()) << c.type;
    std::string sys = c.system;
    EXPECT_EQ(k["help"], Json::array({"Terminale in stile " + sys + " (simulato): i comandi di " + sys +
                                          " non sono ancora simulati in Velicora.",
                                      "  ? mostra questo testo; il dispositivo si configura dalle schede Pannello e "
                                      "Configurazione."}))
        << c.type;
  }
}

// The card "Prove di rete" after a static address: the ping keeps the
// terminal busy, and the driver's real time types the rest once it is free.
TEST_F(TermApi, ScriptsGoOnInRealTime) {
  int pc = add("pc");
  line(pc, "ipconfig 192.168.1.10 24 192.168.1.1");
  Json r = ok({{"op", "script"}, {"id", pc}, {"lines", Json::array({"ping 192.168.1.1", "tracert 192.168.2.10", "arp -a"})}});
  EXPECT_EQ(r["busy"], true);
  // The first of the three lines is typed at once, which leaves two waiting.
  EXPECT_EQ(r["pending"], 2);
  EXPECT_EQ(r["out"].get<std::string>().rfind("C:\\>ping 192.168.1.1\n", 0), 0u);
  // 70 ms is the gap before the second line, but the ping still holds the terminal because
  // simulated time has not moved. The script therefore remains.
  EXPECT_EQ(ok({{"op", "realTime"}, {"ms", 70}})["scripts"], 1);
  std::vector<std::string> typed;
  // Each frame moves both clocks by 16 ms: simulated time ends the ping and the tracert, real time
  // types the next line. The loop stops at four history entries, or after 4,000 frames (64 s), so
  // a stuck script fails the comparison below and does not hang.
  for (int frame = 0; frame < 4000 && typed.size() < 4; ++frame) {
    ok({{"op", "advance"}, {"ms", 16}});
    ok({{"op", "realTime"}, {"ms", 16}});
    typed = ok({{"op", "termState"}, {"id", pc}})["hist"].get<std::vector<std::string>>();
  }
  EXPECT_EQ(typed, (std::vector<std::string>{"ipconfig 192.168.1.10 24 192.168.1.1", "ping 192.168.1.1",
                                             "tracert 192.168.2.10", "arp -a"}));
  EXPECT_EQ(ok({{"op", "realTime"}, {"ms", 1000}})["scripts"], 0);
  EXPECT_EQ(err({{"op", "realTime"}, {"ms", -1}}), "il campo «ms» non può essere negativo");
  EXPECT_EQ(err({{"op", "realTime"}}), "manca il campo «ms»");
}

// Asking whether a device has a terminal does not make one: only the open
// tab does, with the name the device has by then.
TEST_F(TermApi, TheTerminalStartsWhenItsTabOpens) {
  int pc = add("pc");
  Json s = ok({{"op", "termState"}, {"id", pc}});
  EXPECT_EQ(s["cli"], true);
  // The state was read without open, so no terminal exists yet, although cli says that the device
  // can have one.
  EXPECT_EQ(s["term"], false);
  ok({{"op", "rename"}, {"id", pc}, {"name", "Aula"}});
  Json open = ok({{"op", "termState"}, {"id", pc}, {"open", true}});
  EXPECT_EQ(open["term"], true);
  // The greeting carries the new name, which shows that it was written at this call; a terminal
  // made by the first termState would greet as PC1.
  EXPECT_EQ(open["buf"], "Prompt dei comandi di Aula. Digita \"help\" per l'elenco.\n\n");
  EXPECT_EQ(ok({{"op", "termState"}, {"id", pc}})["buf"], open["buf"]);
}

TEST_F(TermApi, RestoreAfterReload) {
  int r = add("r-huawei");
  line(r, "display foo");
  Json s = ok({{"op", "termState"}, {"id", r}});
  // The page keeps text and history across a reload and gives them back.
  Json loaded = ok({{"op", "serialize"}});
  // The device keeps its id across the load, so r is still valid below.
  ok({{"op", "load"}, {"record", loaded["record"]}});
  // Text saved from another device type is not put back, yet the call itself succeeds and reports
  // restored as false.
  EXPECT_EQ(ok({{"op", "termRestore"}, {"id", r}, {"type", "r-cisco"}, {"buf", "x"}, {"hist", Json::array()}}),
            (Json{{"ok", true}, {"restored", false}}));
  Json back =
      ok({{"op", "termRestore"}, {"id", r}, {"type", "r-huawei"}, {"buf", s["buf"]}, {"hist", s["hist"]}});
  EXPECT_EQ(back["restored"], true);
  // The restored text gains one newline, which sets the old session apart from the new prompt.
  EXPECT_EQ(back["buf"], s["buf"].get<std::string>() + "\n");
  EXPECT_EQ(back["prompt"], "<R1>");
  EXPECT_EQ(ok({{"op", "termState"}, {"id", r}})["hist"], Json::array({"display foo"}));
}

}  // namespace

namespace {

// A password question tells the screen to hide what is typed; the answer is
// neither shown nor kept in the history.
TEST_F(TermApi, PasswordQuestionsAreSecret) {
  int pc = add("pc");
  // secret describes the terminal after the line has run: here ftp asks for the user name, which
  // may be shown.
  EXPECT_EQ(line(pc, "ftp 192.168.1.5")["secret"], false);
  Json user = line(pc, "anna");
  EXPECT_EQ(user["prompt"], "Password: ");
  EXPECT_EQ(user["secret"], true);
  EXPECT_EQ(ok({{"op", "termState"}, {"id", pc}})["secret"], true);
  Json pass = line(pc, "segreta");
  // The answer closes the password question, so typing becomes visible again.
  EXPECT_EQ(pass["secret"], false);
  // The password is missing from out as well, because the line's own echo leaves it out.
  EXPECT_EQ(pass["out"].get<std::string>().find("segreta"), std::string::npos);
  Json st = ok({{"op", "termState"}, {"id", pc}});
  for (auto& h : st["hist"]) EXPECT_NE(h, "segreta");
}

}  // namespace
