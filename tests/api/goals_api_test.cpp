// Lamps and lab goals through the api, the goals in the project file, and
// `velicora grade` on a class of files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/api/api_fixture.hpp"

namespace {

using velicora::test::Json;

// The save time is fixed so that the same project gives the same file text.
const char* const kSaved = "2026-12-21T03:09:37.123Z";

// Finds devices and links of the example network by hostname, so that the tests do not depend on
// the ids it hands out. `example` loads that network and clears its goals; call it before the
// lookups.
struct GoalsApi : velicora::test::ApiFixture {
  int idOf(const std::string& name) {
    // The reply is kept in a variable so that it outlives the loop over its member.
    auto all = ok({{"op", "devices"}});
    for (auto& d : all["devices"])
      if (d["hostname"] == name) return d["id"];
    // Marks the test as failed without stopping it; the caller goes on with 0.
    ADD_FAILURE() << name;
    return 0;
  }
  // A link has no preferred direction, so its two ends are compared both ways round.
  int linkBetween(const std::string& a, const std::string& b) {
    int ia = idOf(a), ib = idOf(b);
    auto all = ok({{"op", "links"}});
    for (auto& l : all["links"])
      if ((l["a"]["dev"] == ia && l["b"]["dev"] == ib) || (l["a"]["dev"] == ib && l["b"]["dev"] == ia)) return l["id"];
    ADD_FAILURE() << a << " - " << b;
    return 0;
  }
  // The example network without its own goals.
  void example() {
    // The network arrives with goals of its own. The loop below removes the one at position 0
    // until the list is empty, since the others move down after each removal.
    ok({{"op", "example"}});
    while (!ok({{"op", "goals"}})["goals"].empty()) ok({{"op", "goalRemove"}, {"at", 0}});
  }
  std::string fileText() { return ok({{"op", "fileText"}, {"kind", "progetto"}, {"salvato", kSaved}})["text"]; }
  // Joins the saved record, events, captures, frames in flight and goals into one text, so that
  // two moments can be compared with a single check.
  std::string state() {
    return ok({{"op", "serialize"}}).dump() + ok({{"op", "events"}}).dump() + ok({{"op", "captures"}}).dump() +
           ok({{"op", "flights"}}).dump() + ok({{"op", "goals"}}).dump();
  }
};

// Goals name devices by hostname, so this one makes sense only once the example network is loaded.
const Json kPing = {{"kind", "ping"}, {"from", "PC-Lab1"}, {"to", "PC-Segreteria"}};

TEST_F(GoalsApi, LampsComeWithTheTableAndTheDevice) {
  example();
  int pc = idOf("PC-Lab1");
  ok({{"op", "cfg"}, {"id", pc}, {"path", Json::array({"gw"})}, {"value", "10.1.1.1"}});
  auto d = ok({{"op", "diagnose"}, {"id", pc}});
  EXPECT_EQ(d["lamp"], "warn");
  EXPECT_EQ(d["diag"], Json::array({"eth0: il gateway 10.1.1.1 non è nella rete 192.168.10.0/24"}));
  EXPECT_EQ(d["tip"], "Avvisi: eth0: il gateway 10.1.1.1 non è nella rete 192.168.10.0/24");
  EXPECT_EQ(ok({{"op", "device"}, {"id", pc}})["diag"], d["diag"]);
  auto table = ok({{"op", "tableInfo"}});
  for (auto& t : table["devs"]) {
    EXPECT_EQ(t["lamp"], t["id"] == pc ? "warn" : "ok") << t.dump();
    if (t["id"] != pc) EXPECT_EQ(t["tip"], "Acceso, nessun avviso");
  }
  // The wrong gateway is still set, but for a device that is off the tip says only that.
  ok({{"op", "power"}, {"id", pc}, {"on", false}});
  EXPECT_EQ(ok({{"op", "diagnose"}, {"id", pc}})["tip"], "Spento");
  EXPECT_EQ(ok({{"op", "lamps"}})["lamps"].size(), ok({{"op", "devices"}})["devices"].size());
}

TEST_F(GoalsApi, AddEditRemoveAndRefuse) {
  example();
  EXPECT_EQ(ok({{"op", "goalAdd"}, {"goal", kPing}})["at"], 0);
  EXPECT_EQ(ok({{"op", "goalAdd"}, {"goal", {{"kind", "nowarn"}, {"dev", "R-Scuola"}, {"text", "Router a posto"}}}})["at"], 1);
  // Replaces the goal in place: the list keeps two entries and the one at position 1 does not
  // move.
  ok({{"op", "goalSet"}, {"at", 0}, {"goal", {{"kind", "nowarn"}, {"dev", "SW-Lab"}}}});
  auto list = ok({{"op", "goals"}})["goals"];
  ASSERT_EQ(list.size(), 2u);
  // No text was given with this goal, so a sentence is made from its kind and device; the second
  // goal keeps the text it came with.
  EXPECT_EQ(list[0]["text"], "SW-Lab non ha avvisi (spia verde)");
  EXPECT_EQ(list[1]["text"], "Router a posto");
  // Positions in requests count from 0 and those in sentences from 1, so `at` 5 is reported as
  // number 6, and -1 below as number 0.
  EXPECT_EQ(err({{"op", "goalSet"}, {"at", 5}, {"goal", kPing}}), "non c'è un obiettivo numero 6");
  // The missing field is named by its label in the panel, not by its key `to`.
  EXPECT_EQ(err({{"op", "goalAdd"}, {"goal", {{"kind", "ping"}, {"from", "PC-Lab1"}}}}),
            "Manca «Verso (indirizzo o dispositivo)».");
  EXPECT_EQ(err({{"op", "goalRemove"}, {"at", -1}}), "non c'è un obiettivo numero 0");
  ok({{"op", "goalRemove"}, {"at", 0}});
  EXPECT_EQ(ok({{"op", "goals"}})["goals"].size(), 1u);
  auto kinds = ok({{"op", "goalKinds"}})["kinds"];
  EXPECT_EQ(kinds.size(), 12u);
  EXPECT_EQ(kinds[0]["params"][0], (Json{{"key", "from"}, {"label", "Da"}, {"arg", "dev"}, {"optional", false}}));
  auto picks = ok({{"op", "goalPicks"}});
  EXPECT_EQ(picks["nets"], Json::array({"192.168.10.0/24", "192.168.20.0/24"}));
  EXPECT_EQ(picks["addrs"], Json::array({"192.168.10.1", "192.168.10.11", "192.168.10.12", "192.168.10.13",
                                         "192.168.20.1", "192.168.20.2", "192.168.20.11"}));
}

TEST_F(GoalsApi, ProgressAndReasons) {
  example();
  ok({{"op", "goalAdd"}, {"goal", kPing}});
  ok({{"op", "goalAdd"}, {"goal", {{"kind", "route"}, {"dev", "R-Scuola"}, {"net", "192.168.10.0/24"}}}});
  auto all = ok({{"op", "goalsEval"}});
  EXPECT_EQ(all["progress"], "2 obiettivi su 2");
  EXPECT_EQ(all["results"][0]["met"], true);
  // The lab's switch loses its uplink: the PC asks for its gateway in vain.
  ok({{"op", "removeLink"}, {"id", linkBetween("R-Scuola", "SW-Lab")}});
  // The same two goals, met a moment ago, both fail for the lack of one cable: the ping gets no
  // answer from its gateway, and the router no longer has the route to the lab's network.
  all = ok({{"op", "goalsEval"}});
  EXPECT_EQ(all["progress"], "0 obiettivi su 2");
  EXPECT_EQ(all["results"][0]["why"],
            "PC-Lab1 non raggiunge PC-Segreteria (192.168.20.11): la richiesta ARP per il gateway 192.168.10.1 non ha "
            "risposta");
  EXPECT_EQ(all["results"][1]["why"], "R-Scuola non ha una route verso 192.168.10.0/24");
  // Goals given in the request are judged in place of the project's own. The ping still fails,
  // while PC-Lab2 has no warnings even without the uplink, so one of two is met; the word for one
  // goal is singular.
  auto one = ok({{"op", "goalsEval"}, {"goals", Json::array({kPing, {{"kind", "nowarn"}, {"dev", "PC-Lab2"}}})}});
  EXPECT_EQ(one["progress"], "1 obiettivo su 2");
}

TEST_F(GoalsApi, AProbeLeavesTheStudentsWorldAsItWas) {
  example();
  ok({{"op", "goalAdd"}, {"goal", kPing}});
  // A ping of the student's own is under way, frames in flight.
  auto job = ok({{"op", "ping"}, {"id", idOf("PC-Lab2")}, {"dst", "192.168.20.2"}, {"count", 2}});
  // Long enough for the ping to begin and short enough to leave frames on the way.
  ok({{"op", "advance"}, {"ms", 400}});
  auto before = state();
  // Without a frame in flight the comparison below would prove little, so the test stops here if
  // there is none.
  ASSERT_NE(ok({{"op", "flights"}})["flights"].size(), 0u);
  // Judging this goal needs a ping of its own, yet nothing of it may remain in the world, neither
  // events nor captures nor time passed in the student's frames.
  EXPECT_EQ(ok({{"op", "goalsEval"}})["results"][0]["met"], true);
  EXPECT_EQ(state(), before);
  ok({{"op", "advance"}, {"ms", 10000}});
  // Both echoes must still arrive, which shows that the job itself survived the probe and not only
  // its description.
  EXPECT_EQ(ok({{"op", "job"}, {"job", job["job"]}})["result"]["received"], 2) << "the student's ping goes on";
}

TEST_F(GoalsApi, GoalsInTheFile) {
  example();
  ok({{"op", "goalAdd"}, {"goal", kPing}});
  auto text = fileText();
  // The goals come after every other key, and take part in the integrity value.
  auto at = text.find("\n \"goals\": [");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(at, text.find("\n \"cab\": {"));
  // Top-level keys are indented by one space, so a line break, a space and a quote mark the start
  // of one. The search begins at + 2, past those first two characters, so as not to find `goals`
  // itself again.
  EXPECT_EQ(text.find("\n \"", at + 2), std::string::npos) << "goals is the last key";
  EXPECT_EQ(ok({{"op", "read"}, {"text", text}})["altered"], false);
  auto edited = text;
  // Searching from `at` finds the name inside the goal, not the device's hostname earlier in the
  // file. The 15 characters are the 13 of the name and its two quotes, so the result is still
  // valid JSON and only the integrity value disagrees.
  edited.replace(edited.find("\"PC-Segreteria\"", at), 15, "\"PC-Lab2\"");
  EXPECT_EQ(ok({{"op", "read"}, {"text", edited}})["altered"], true);
  // A key of a newer build rides along, after the goals.
  auto rec = ok({{"op", "serialize"}})["record"];
  // Two unknown keys, added in an order that is not alphabetical, so that sorting them on the way
  // through would be noticed.
  rec["zz"] = Json{{"x", 1}};
  rec["aa"] = 2;
  ok({{"op", "reset"}});
  ok({{"op", "load"}, {"record", rec}});
  auto back = ok({{"op", "serialize"}})["record"];
  EXPECT_EQ(back["goals"], rec["goals"]);
  std::vector<std::string> keys;
  for (auto& [k, v] : back.items()) keys.push_back(k);
  // Taking the last three keys below needs at least three to be there.
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(keys.end() - 3, keys.end())), (std::vector<std::string>{"goals", "zz", "aa"}));
  // Without goals the file is as it always was.
  ok({{"op", "goalRemove"}, {"at", 0}});
  // The only goal was removed, so the key must be absent, not present with an empty list.
  EXPECT_EQ(ok({{"op", "serialize"}})["record"].count("goals"), 0u);
}

TEST_F(GoalsApi, GradeRefusesWhatIsNotAProject) {
  example();
  // Correctly signed, but of the other kind, so what stops it is its kind and not damage.
  std::string cabling = ok({{"op", "fileText"}, {"kind", "cablaggio"}, {"salvato", kSaved}})["text"];
  Json goals = Json::array({kPing});
  auto a = ok({{"op", "grade"}, {"text", cabling}, {"name", "piante.velicora"}, {"goals", goals}});
  // A file that cannot be graded is still a successful request: `ok` is true and the reason sits
  // beside the file's state. The two requests below are refused because the request itself is
  // wrong.
  EXPECT_EQ(a, (Json{{"ok", true}, {"file", "illeggibile"}, {"error", "«piante.velicora» è un file di cablaggio, non un progetto"}}));
  // The file is unsuitable here as well, but the answer is about `settle`, so the request's fields
  // are checked before the file.
  EXPECT_EQ(err({{"op", "grade"}, {"text", cabling}, {"goals", goals}, {"settle", 200000}}),
            "il campo «settle» va da 0 a 120000 ms");
  EXPECT_EQ(err({{"op", "grade"}, {"text", cabling}}), "manca il campo «goals» con la lista degli obiettivi");
}

// ---- velicora grade ----

struct Grade : GoalsApi {
  // Holds the files of one test. The process id in its name keeps test processes running at the
  // same time out of each other's files, and TearDown deletes it with all it contains.
  std::filesystem::path dir;
  void SetUp() override {
    GoalsApi::SetUp();
    dir = std::filesystem::temp_directory_path() / ("velicora-grade-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string put(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // tool reads it.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  std::string run(const std::string& args) {
    // `args` reaches the shell without quotes, so the file names used by these tests must not
    // contain spaces.
    std::string cmd = std::string(VELICORA_TOOL) + " grade " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Status 0 is expected even when the class includes an unreadable file: that is a result in
    // the table, not a failure of the tool.
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
  }
};

TEST_F(Grade, AClassOfFiles) {
  example();
  ok({{"op", "goalAdd"}, {"goal", kPing}});
  // The address itself already fits the network; it is the request for DHCP that the example's
  // fixed address does not meet.
  ok({{"op", "goalAdd"},
      {"goal",
       {{"kind", "addr"}, {"dev", "PC-Segreteria"}, {"ifn", "eth0"}, {"net", "192.168.20.0/24"}, {"dhcp", true}}}});
  ok({{"op", "goalAdd"}, {"goal", {{"kind", "nowarn"}, {"dev", "SW-Lab"}, {"text", "SW-Lab; senza avvisi"}}}});
  // The teacher's file and the first pupil's have the same contents here; what differs is the part
  // they play on the command line.
  auto teacher = put("obiettivi.velicora", fileText());
  // Partly correct: the example as it is, PC-Segreteria still on a fixed address.
  auto partly = put("bianchi.velicora", fileText());
  // Correct: PC-Segreteria on DHCP.
  auto rec = ok({{"op", "serialize"}})["record"];
  for (auto& d : rec["devs"])
    if (d["cfg"]["hostname"] == "PC-Segreteria") {
      // Both changes are needed for the device to depend on DHCP: the client is switched on and
      // the fixed address is taken away.
      d["cfg"]["dhcp"] = true;
      d["cfg"]["ifs"]["eth0"]["ip"] = nullptr;
    }
  ok({{"op", "load"}, {"record", rec}});
  // Read after the load, so the text is signed again and counts as intact.
  std::string good = fileText();
  auto correct = put("rossi.velicora", good);
  auto tampered = good;
  // Old and new text have the same 13 characters but for case. No goal concerns this device, so
  // the file still earns 3/3 and differs only in being reported as altered.
  tampered.replace(tampered.find("Portatile-Lab"), 13, "Portatile-LAB");
  auto altered = put("verdi.velicora", tampered);
  // An empty project is intact and can be judged; it simply meets no goal.
  ok({{"op", "reset"}});
  auto empty = put("neri.velicora", fileText());
  auto unreadable = put("gialli.velicora", "{ non è JSON");
  // The first file supplies the goals and gets no row of its own; the others are graded in the
  // order given, which the table keeps under -j 3 as well.
  std::string files = teacher + " " + correct + " " + partly + " " + empty + " " + altered + " " + unreadable;

  EXPECT_EQ(run("-j 3 " + files),
            "File              Stato del file                1   2   3   Raggiunti\n"
            "rossi.velicora    integro                       sì  sì  sì  3/3\n"
            "bianchi.velicora  integro                       sì  no  sì  2/3\n"
            "neri.velicora     integro                       no  no  no  0/3\n"
            "verdi.velicora    modificato fuori da Velicora  sì  sì  sì  3/3\n"
            "gialli.velicora   illeggibile                   -   -   -   -\n"
            "\n"
            "Obiettivi:\n"
            "  1. PC-Lab1 raggiunge PC-Segreteria con un ping\n"
            "  2. PC-Segreteria ha su eth0 un indirizzo della rete 192.168.20.0/24, ottenuto con DHCP\n"
            "  3. SW-Lab; senza avvisi\n"
            "\n"
            "File che non si possono valutare:\n"
            "  gialli.velicora: «gialli.velicora» non è un file di Velicora: il contenuto non è leggibile.\n");
  // The spreadsheet form starts with a UTF-8 byte order mark, separates fields with semicolons and
  // ends lines with CR LF. The third goal's text contains a semicolon, so it alone is quoted. The
  // reason for the unreadable file is not included.
  EXPECT_EQ(run("--csv " + files),
            "\xEF\xBB\xBF"
            "File;Stato del file;PC-Lab1 raggiunge PC-Segreteria con un ping;PC-Segreteria ha su eth0 un indirizzo "
            "della rete 192.168.20.0/24, ottenuto con DHCP;\"SW-Lab; senza avvisi\";Raggiunti\r\n"
            "rossi.velicora;integro;sì;sì;sì;3/3\r\n"
            "bianchi.velicora;integro;sì;no;sì;2/3\r\n"
            "neri.velicora;integro;no;no;no;0/3\r\n"
            "verdi.velicora;modificato fuori da Velicora;sì;sì;sì;3/3\r\n"
            "gialli.velicora;illeggibile;-;-;-;-\r\n");
}

// The kinds that send traffic of services: the office server's web page,
// closed in one file and open in the other.
TEST_F(Grade, ServicesOnTwoFiles) {
  example();
  ok({{"op", "goalAdd"}, {"goal", {{"kind", "tcp"}, {"from", "PC-Lab1"}, {"to", "Server"}, {"port", 80}}}});
  ok({{"op", "goalAdd"},
      {"goal", {{"kind", "web"}, {"from", "PC-Lab1"}, {"url", "http://192.168.20.2/"}, {"contains", "Benvenuti"}}}});
  ok({{"op", "goalAdd"}, {"goal", {{"kind", "blocked"}, {"from", "PC-Lab1"}, {"to", "Server"}, {"proto", "icmp"}}}});
  // Saved while the server's web service is off, so neither the connection to port 80 nor the page
  // can succeed.
  auto closed = put("chiuso.velicora", fileText());
  ok({{"op", "cfg"}, {"id", idOf("Server")}, {"path", Json::array({"httpd", "on"})}, {"value", true}});
  auto open = put("aperto.velicora", fileText());
  // The closed file appears twice: first as the source of the goals, then as a file to grade.
  EXPECT_EQ(run(closed + " " + closed + " " + open),
            "File             Stato del file  1   2   3   Raggiunti\n"
            "chiuso.velicora  integro         no  no  no  0/3\n"
            "aperto.velicora  integro         sì  sì  no  2/3\n"
            "\n"
            "Obiettivi:\n"
            "  1. PC-Lab1 apre una connessione TCP con Server sulla porta 80\n"
            "  2. PC-Lab1 apre la pagina http://192.168.20.2/ con il testo «Benvenuti»\n"
            "  3. Il firewall blocca il ping da PC-Lab1 verso Server\n");
  // Why, as the panel says it.
  auto why = ok({{"op", "goalsEval"}})["results"];
  EXPECT_EQ(why[0]["met"], true);
  // A goal of kind `blocked` is met when the traffic is stopped. Here the ping gets through, so it
  // fails, and it fails in both files since switching on the web service changes nothing for ICMP.
  EXPECT_EQ(why[2]["why"], "il ping da PC-Lab1 verso Server (192.168.20.2) passa: nessun firewall o ACL lo ferma lungo il percorso");
}

}  // namespace
