// The PC shell: addressing, the adapter report, ARP, ping through the
// engine, DHCP renew and release, files and sizes, and every command typed
// with wrong arguments.
#include <gtest/gtest.h>

#include "cli/help.hpp"
#include "cli/hostsh.hpp"
#include "cli/term.hpp"
#include "engine/clock.hpp"
#include "engine/world.hpp"

using namespace velicora::cli;
using namespace velicora::engine;

namespace {

// A world with a single PC that has no cable and no address. Nothing advances the clock by itself:
// say() returns what a command prints at once, and a test calls settle() to get what the engine
// delivers later.
struct HostTest : ::testing::Test {
  Device* pc = nullptr;
  void SetUp() override {
    // The world is global, so it is emptied first; this also makes the new PC device 1 again, on
    // which the expected MAC addresses depend.
    resetWorld();
    pc = addDevice("pc", 0, 0);  // PC1, id 1: eth0 is 02:00:5e:00:01:00
  }
  Term& term() { return termOf(*pc); }
  // The text one line adds after its echo.
  std::string say(const std::string& line, Device* d = nullptr) {
    Term& t = termOf(d ? *d : *pc);
    // Skips prompt, typed line and newline: for "ip a" at "C:\>" that is 4 + 4 + 1 = 9 characters.
    // The prompt is read before the line runs, because a command such as ftp changes it.
    auto from = t.buf.size() + t.prompt().size() + line.size() + 1;
    t.run(line);
    // cls empties the buffer, which leaves from beyond its end, where substr would throw; the
    // clamp gives an empty string instead.
    return t.buf.substr(std::min(from, t.buf.size()));
  }
  void settle(double ms = 30000) { advanceTo(W.t + ms); }
};

// Full report for PC1 after the configuration line of the first test. The last two pairs of the
// physical address are the device id and the port number, here 1 and 0.
const char* const kReport =
    "\n"
    "Ethernet adapter eth0:\n"
    "\n"
    "   Physical Address. . . . . . . .   : 02-00-5E-00-01-00\n"
    "   DHCP Enabled. . . . . . . . . .   : No\n"
    "   IPv4 Address. . . . . . . . . .   : 192.168.1.10\n"
    "   Subnet Mask. . . . . . . . . . .  : 255.255.255.0\n"
    "   Default Gateway. . . . . . . . .  : 192.168.1.1\n"
    "   DNS Servers. . . . . . . . . . .  : 192.168.1.3\n"
    "\n";

TEST_F(HostTest, ConfiguredFromTheShell) {
  Term& t = term();
  t.run("ipconfig 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.3");
  // Compared from the very start of the buffer, so the welcome text and the echo are covered as
  // well; the later checks see only what follows the echo.
  EXPECT_EQ(t.buf, std::string("Prompt dei comandi di PC1. Digita \"help\" per l'elenco.\n\n"
                               "C:\\>ipconfig 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.3\n") +
                       kReport);
  // A reference into the configuration, so the checks further down see the values set by later
  // commands.
  auto& eth = *pc->cfg.ifs.find("eth0");
  EXPECT_EQ(I(eth.ip), "192.168.1.10");
  EXPECT_EQ(eth.len, 24);
  EXPECT_EQ(I(pc->cfg.gw), "192.168.1.1");
  EXPECT_EQ(I(pc->cfg.dns), "192.168.1.3");
  // With value_or(true) an unset field fails too: the command has to store an explicit false.
  EXPECT_FALSE(pc->cfg.dhcp.value_or(true));
  // The same report on demand, under its three names.
  EXPECT_EQ(say("ipconfig"), kReport);
  EXPECT_EQ(say("ifconfig"), kReport);
  EXPECT_EQ(say("ip a"), kReport);
  EXPECT_EQ(say("IP ADDR"), kReport);
  EXPECT_EQ(say("ipconfig /all"), kReport);
  // A prefix length keeps the gateway and DNS.
  say("ipconfig 10.0.0.5 16");
  EXPECT_EQ(I(eth.ip), "10.0.0.5");
  EXPECT_EQ(eth.len, 16);
  EXPECT_EQ(I(pc->cfg.gw), "192.168.1.1");
  EXPECT_EQ(I(pc->cfg.dns), "192.168.1.3");
  // One configuration line, five reports and the line with the prefix length: 1 + 5 + 1 = 7.
  EXPECT_EQ(t.hist.size(), 7u);
}

TEST_F(HostTest, WrongAddressesChangeNothing) {
  say("ipconfig 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.3");
  // The whole configuration is saved as a value, so a line that applied its address before finding
  // the bad gateway or DNS would be noticed.
  auto before = writeValue(pc->cfg);
  const std::string usage = "Indirizzo o maschera non validi. Uso: ipconfig <ip> <maschera> [gateway] [dns]\n";
  // Each line breaks a rule in its own place: an octet above 255, a mask with a gap, a prefix
  // above 32, a gateway or DNS that is no address, a prefix written with a slash, an address with
  // five parts.
  for (auto* line : {"ipconfig 10.0.0.300 24", "ipconfig 10.0.0.5 255.0.255.0", "ipconfig 10.0.0.5 33",
                     "ipconfig 10.0.0.5 24 gw", "ipconfig 10.0.0.5 24 10.0.0.1 dns", "ipconfig x y",
                     "ipconfig 10.0.0.5 /24", "ipconfig 10.0.0.5 24 10.0.0.1 10.0.0.2.3"})
    EXPECT_EQ(say(line), usage) << line;
  EXPECT_EQ(writeValue(pc->cfg), before);
}

TEST_F(HostTest, HostsWithoutEthernet) {
  Device* tel = addDevice("phone", 0, 0);  // TEL1, id 2
  EXPECT_EQ(say("ipconfig 10.0.0.5 255.255.255.0", tel),
            "Questo dispositivo non ha una scheda Ethernet: WiFi e rete mobile si impostano nella scheda "
            "Configurazione.\n");
  // A phone lists both radios, numbered as ports 0 and 1 of device 2 in the physical addresses.
  // The mobile adapter has no DHCP line.
  EXPECT_EQ(say("ipconfig", tel),
            "\n"
            "Wireless LAN adapter wlan0:\n"
            "\n"
            "   SSID. . . . . . . . . . . . . .   : not configured\n"
            "   Physical Address. . . . . . . .   : 02-00-5E-00-02-00\n"
            "   DHCP Enabled. . . . . . . . . .   : Yes  (in attesa...)\n"
            "   IPv4 Address. . . . . . . . . .   : 0.0.0.0\n"
            "   Subnet Mask. . . . . . . . . . .  : 0.0.0.0\n"
            "   Default Gateway. . . . . . . . .  : \n"
            "   DNS Servers. . . . . . . . . . .  : \n"
            "\n"
            "Mobile broadband adapter cell0:\n"
            "\n"
            "   Network. . . . . . . . . . . . .  : no SIM profile\n"
            "   Physical Address. . . . . . . .   : 02-00-5E-00-02-01\n"
            "   IPv4 Address. . . . . . . . . .   : 0.0.0.0\n"
            "   Subnet Mask. . . . . . . . . . .  : 0.0.0.0\n"
            "   Default Gateway. . . . . . . . .  : \n"
            "   DNS Servers. . . . . . . . . . .  : \n"
            "\n");
  // A network name alone does not connect the phone: the report shows the name together with the
  // state.
  tel->cfg.ifs.find("wlan0")->ssid = "Aula3";
  tel->cfg.ifs.find("cell0")->op = "ReteMobile";
  auto r = say("ipconfig", tel);
  EXPECT_NE(r.find("   SSID. . . . . . . . . . . . . .   : Aula3 - not connected\n"), std::string::npos);
  EXPECT_NE(r.find("   Network. . . . . . . . . . . . .  : ReteMobile - no service\n"), std::string::npos);
  // Airplane mode replaces the details of both adapters with one line each, so neither the network
  // name nor an address is shown.
  tel->cfg.airplane = true;
  EXPECT_EQ(say("ipconfig", tel),
            "\n"
            "Wireless LAN adapter wlan0:\n"
            "\n"
            "   Media State. . . . . . . . . . .  : Airplane mode\n"
            "\n"
            "Mobile broadband adapter cell0:\n"
            "\n"
            "   Media State. . . . . . . . . . .  : Airplane mode\n"
            "\n");
  // Cleared first, because the next check is about a single radio that is off, which has a text of
  // its own.
  tel->cfg.airplane.reset();
  tel->cfg.ifs.find("wlan0")->up = false;
  EXPECT_NE(say("ipconfig", tel).find("   Media State. . . . . . . . . . .  : Radio off\n"), std::string::npos);
}

TEST_F(HostTest, ReleaseAndRenew) {
  const std::string failed =
      "\nThe operation failed as no adapter is in the state permissible for this operation.\n\n";
  say("ipconfig 10.0.0.5 24 10.0.0.1");
  EXPECT_EQ(say("ipconfig /release"), failed);  // static: nothing changes
  EXPECT_EQ(I(pc->cfg.ifs.find("eth0")->ip), "10.0.0.5");

  // Renew switches eth0 to DHCP and waits for the client; without a server
  // it gives up and the report says so.
  EXPECT_EQ(say("ipconfig /renew"), "");
  // The command itself turned the static configuration into DHCP, before any server could answer.
  EXPECT_TRUE(pc->cfg.dhcp.value_or(false));
  EXPECT_TRUE(term().isBusy());
  EXPECT_EQ(term().prompt(), "C:\\>");  // the pane shows none while busy; the api hides it
  // The PC has no cable, so no offer can come; 30 s are enough for the client to give up and free
  // the terminal.
  settle();
  EXPECT_FALSE(term().isBusy());
  // The buffer still holds the earlier reports, so the search runs from the end to pick the one
  // printed after the wait.
  auto rep = term().buf.substr(term().buf.rfind("\nEthernet adapter eth0:"));
  EXPECT_NE(rep.find("   DHCP Enabled. . . . . . . . . .   : Yes  (nessun server ha risposto)\n"), std::string::npos);
  EXPECT_NE(rep.find("   IPv4 Address. . . . . . . . . .   : 0.0.0.0\n"), std::string::npos);

  auto rel = say("ipconfig /release");
  EXPECT_NE(rel.find("   DHCP Enabled. . . . . . . . . .   : Yes\n"), std::string::npos);
  // The client object survives a release and only changes its state; it disappears when a static
  // address is set, as checked at the end.
  EXPECT_EQ(pc->dh->state, "rel");
  EXPECT_TRUE(pc->cfg.dhcp.value_or(false));  // still DHCP until the next renew

  // Ctrl+C stops the waiting and prints nothing more.
  say("ipconfig /renew");
  term().interrupt();
  auto after = term().buf;
  EXPECT_EQ(after.substr(after.size() - 3), "^C\n");
  // The same 30 s in which the uninterrupted renew gave up and printed its report, so a report
  // that had not been cancelled would appear here.
  settle();
  EXPECT_EQ(term().buf, after);

  EXPECT_EQ(say("ipconfig /flushdns"), "\nSuccessfully flushed the DNS Resolver Cache.\n\n");
  // A static address drops the DHCP client.
  say("ipconfig 10.0.0.5 24");
  EXPECT_FALSE(pc->dh);
  EXPECT_FALSE(pc->cfg.dhcp.value_or(true));
}

TEST_F(HostTest, ArpTable) {
  EXPECT_EQ(say("arp -a"), "No ARP Entries Found.\n");
  // Entries are written directly into the table, so the test needs no traffic. Device 12 with port
  // 3 becomes 0c-03, and this table prints addresses in lower case, unlike ipconfig.
  pc->arp[*ip2int("10.0.0.1")] = ArpEntry{mkMac(9, 0), "eth0"};
  pc->arp[*ip2int("10.0.0.20")] = ArpEntry{mkMac(12, 3), "eth0"};
  const std::string table =
      "\n"
      "  Internet Address      Physical Address      Type\n"
      "  10.0.0.1              02-00-5e-00-09-00     dynamic\n"
      "  10.0.0.20             02-00-5e-00-0c-03     dynamic\n"
      "\n";
  EXPECT_EQ(say("arp -a"), table);
  EXPECT_EQ(say("arp"), table);
  // Empties the whole table and says nothing about it.
  EXPECT_EQ(say("arp -d"), "");
  EXPECT_TRUE(pc->arp.empty());
}

TEST_F(HostTest, PingAndTracertThroughTheEngine) {
  Device* sw = addDevice("s-cisco", 0, 0);
  // The link gives eth0 a connected neighbour; the pings below go to the PC's own address and need
  // no second host.
  ASSERT_TRUE(connect(*pc, "eth0", *sw, "FastEthernet0/1"));
  say("ipconfig 10.0.0.5 24");
  // The command word is compared in lower case; further words are ignored.
  EXPECT_EQ(say("PING 10.0.0.5 -t"), "\nPinging 10.0.0.5 with 32 bytes of data:\n");
  // Only the heading is printed at once. The replies need the clock to move, which say() does not
  // do.
  EXPECT_TRUE(term().isBusy());
  auto before = term().buf;
  term().run("dir");  // ignored while the ping runs
  // A line typed while the terminal is busy leaves no trace, not even its echo.
  EXPECT_EQ(term().buf, before);
  settle();
  EXPECT_FALSE(term().isBusy());
  // Starts where the buffer ended before the wait, so it holds just the replies and the
  // statistics. TTL is still 128 because no router was crossed.
  EXPECT_EQ(term().buf.substr(before.size()),
            "Reply from 10.0.0.5: bytes=32 time=1ms TTL=128\n"
            "Reply from 10.0.0.5: bytes=32 time=1ms TTL=128\n"
            "Reply from 10.0.0.5: bytes=32 time=1ms TTL=128\n"
            "Reply from 10.0.0.5: bytes=32 time=1ms TTL=128\n"
            "\n"
            "Ping statistics for 10.0.0.5:\n"
            "    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\n");

  // No gateway: no route to another network.
  say("ping 192.168.7.7");
  // Even failed sends are spread over simulated time, so the statistics appear only after the
  // clock has run.
  settle();
  auto out = term().buf.substr(term().buf.rfind("Pinging 192.168.7.7"));
  EXPECT_EQ(out,
            "Pinging 192.168.7.7 with 32 bytes of data:\n"
            "PING: transmit failed. General failure.\n"
            "PING: transmit failed. General failure.\n"
            "PING: transmit failed. General failure.\n"
            "PING: transmit failed. General failure.\n"
            "\n"
            "Ping statistics for 192.168.7.7:\n"
            "    Packets: Sent = 4, Received = 0, Lost = 4 (100% loss),\n");

  say("tracert 10.0.0.5");
  settle();
  auto tr = term().buf.substr(term().buf.rfind("\nTracing route"));
  EXPECT_EQ(tr, "\nTracing route to 10.0.0.5 over a maximum of 16 hops\n\n  1     1 ms  10.0.0.5\n\nTrace complete.\n");

  // Ctrl+C: "^C", the prompt is free at once and late answers are dropped.
  say("ping 10.0.0.5");
  // Interrupted before the clock moves, so no reply has been printed yet and the text ends right
  // after the heading.
  term().interrupt();
  EXPECT_FALSE(term().isBusy());
  auto cut = term().buf;
  EXPECT_EQ(cut.substr(cut.size() - 3), "^C\n");
  settle();
  EXPECT_EQ(term().buf, cut);
}

TEST_F(HostTest, NamesNeedADnsServer) {
  // Shared by ping, tracert and ftp, while nslookup and curl word the same lack in their own way.
  const std::string noDns =
      "Nessun server DNS configurato: usa un indirizzo IP oppure imposta il DNS (ipconfig <ip> <maschera> <gateway> "
      "<dns>).\n";
  EXPECT_EQ(say("ping web.lab"), noDns);
  EXPECT_EQ(say("tracert web.lab"), noDns);
  EXPECT_EQ(say("ftp web.lab"), noDns);
  EXPECT_EQ(say("nslookup web.lab"),
            "*** Nessun server DNS configurato. Impostalo nella scheda Configurazione oppure con: ipconfig <ip> "
            "<maschera> <gateway> <dns>\n");
  // Remembered before the command, since the value returned by say() would miss the error that
  // arrives later; the compared text therefore begins with the echo.
  size_t from = term().buf.size();
  say("curl http://web.lab/");
  settle();  // the answer comes through the engine, a little later
  EXPECT_EQ(term().buf.substr(from), "C:\\>curl http://web.lab/\ncurl: (6) Could not resolve host: nessun server DNS configurato\n");
}

TEST_F(HostTest, FtpAsksForUserAndPassword) {
  // Printed at once although the PC has neither an address nor a cable: the connection is tried
  // only after both questions are answered.
  EXPECT_EQ(say("ftp 10.0.0.9"), "Connected to 10.0.0.9.\n");
  EXPECT_EQ(term().prompt(), "User (10.0.0.9:(none)): ");
  term().run("mario");
  EXPECT_EQ(term().prompt(), "Password: ");
  term().run("s3greto");
  EXPECT_EQ(term().buf.find("s3greto"), std::string::npos);  // never shown
  EXPECT_NE(term().buf.find("User (10.0.0.9:(none)): mario\nPassword: \n"), std::string::npos);
  // The answers to the two prompts stay out of the history, so the arrow keys cannot bring back
  // the password.
  EXPECT_EQ(term().hist, (std::vector<std::string>{"ftp 10.0.0.9"}));
}

TEST_F(HostTest, Sizes) {
  // Units are steps of 1000. Sizes in kB are rounded to whole numbers, while MB and GB get one
  // decimal below 100: 99950000000 is 99.95 GB and prints as 100,0 GB, whereas exactly 100000000
  // prints as 100 MB. GB is the largest unit, so 10^12 bytes become 1000 GB.
  struct F {
    long long b;
    const char* text;
  } fmts[] = {
      {0, "0 byte"},          {999, "999 byte"},        {1000, "1 kB"},           {1500, "2 kB"},
      {250000, "250 kB"},     {999499, "999 kB"},       {1500000, "1,5 MB"},      {12345678, "12,3 MB"},
      {100000000, "100 MB"},  {2000000000, "2,0 GB"},   {99950000000, "100,0 GB"}, {230450000000, "230 GB"},
      {1000000000000, "1000 GB"},
  };
  for (auto& f : fmts) EXPECT_EQ(fmtSize(f.b), f.text) << f.b;
  // Comma and dot both mark decimals, units ignore case and may follow a space. The result is in
  // whole bytes: ",5k" is 0.5 x 1000 = 500 and "0.0004k" falls to 0. That valid 0 differs from
  // nullopt, which stands for text that is no size or is too large: 20t passes, 21t does not.
  struct P {
    const char* text;
    std::optional<long long> bytes;
  } parses[] = {
      {"250k", 250000},      {"1,5m", 1500000},       {"1.5 MB", 1500000},    {"2g", 2000000000},
      {"900", 900},          {"12 byte", 12},         {"12B", 12},            {"3T", 3000000000000},
      {"20t", 20000000000000}, {"21t", std::nullopt},  {"0", 0},               {"0.0004k", 0},
      {",5k", 500},          {"k", std::nullopt},      {"1,2,3", std::nullopt}, {"5 kilo", std::nullopt},
      {"-5", std::nullopt},  {"", std::nullopt},       {"1e3", std::nullopt},  {"12q", std::nullopt},
  };
  for (auto& p : parses) EXPECT_EQ(parseSize(p.text), p.bytes) << p.text;
}

TEST_F(HostTest, FilesAndFreeSpace) {
  EXPECT_EQ(say("fsutil file createnew test.bin 1,5m"), "File test.bin creato (1,5 MB).\n");
  EXPECT_EQ(say("FSUTIL File CreateNew big.bin 12345678"), "File big.bin creato (12,3 MB).\n");
  // Files appear in the order of creation, and the total is 1500000 + 12345678 = 13845678. So
  // small an amount does not change the rounded free space.
  EXPECT_EQ(say("dir"),
            " Directory of C:\\Users\\studente\\Documenti\n"
            "\n"
            "         1.500.000  test.bin\n"
            "        12.345.678  big.bin\n"
            "       2 File       13.845.678 byte\n"
            "         Spazio libero: 461 GB su 512 GB\n");
  // The same name replaces the file where it is.
  say("fsutil file createnew test.bin 2 k");
  // The size was typed as two words, "2 k", and still counts as 2000 bytes. The new file takes the
  // first place again instead of moving to the end.
  auto files = filesOf(*pc);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "test.bin");
  EXPECT_EQ(files[0].size, 2000);
  // An empty disk offers 460800000000 bytes, nine tenths of the 512 GB shown, and the files are
  // taken from that: 460787652322 remain.
  EXPECT_EQ(diskFree(*pc), 460800000000LL - 2000 - 12345678);
  // 1t is a valid size, so the refusal comes from the disk and not from the parser.
  EXPECT_EQ(say("fsutil file createnew huge.iso 1t"), "Errore: spazio su disco insufficiente (liberi 461 GB).\n");
  EXPECT_EQ(say("fsutil file createnew a/b 10"), "Il nome non può contenere barre.\n");
  EXPECT_EQ(say("fsutil file createnew a\\b 10"), "Il nome non può contenere barre.\n");
  EXPECT_EQ(say("del nulla.txt"), "Could Not Find nulla.txt\n");
  EXPECT_EQ(say("erase big.bin"), "");
  EXPECT_EQ(say("rm test.bin"), "");
  EXPECT_TRUE(filesOf(*pc).empty());
  EXPECT_EQ(say("ls"),
            " Directory of C:\\Users\\studente\\Documenti\n"
            "\n"
            "       0 File                0 byte\n"
            "         Spazio libero: 461 GB su 512 GB\n");
  // Linux-style devices list their home folder; servers measure their disk.
  specSet(*pc, {{"os", "linux"}});
  // The first 23 characters are exactly the heading and the blank line after it; the PC's name
  // takes the place of the Windows path.
  EXPECT_EQ(say("dir").substr(0, 23), "/home/studente  (PC1)\n\n");
  Device* web = addDevice("srv-web", 0, 0);
  EXPECT_EQ(diskCapacity(*web), 1000000000000LL);  // hardware disk "ssd-1t"
  Device* tel = addDevice("phone", 0, 0);
  EXPECT_EQ(diskCapacity(*tel), 128000000000LL);  // internal memory 128 GB
}

TEST_F(HostTest, FilesFromAFileAreReadDefensively) {
  // The list is stored as plain JSON and may hold anything. The bare string and the entry whose
  // name is a number are left out, while the negative size is kept as 0; two files with 10 bytes
  // in total remain.
  pc->cfg.extra["files"] = Json::array({Json{{"name", "ok.txt"}, {"size", 10}, {"from", "FTP1"}}, Json("x"),
                                        Json{{"name", 5}, {"size", 3}}, Json{{"name", "neg"}, {"size", -40}}});
  EXPECT_EQ(say("dir"),
            " Directory of C:\\Users\\studente\\Documenti\n"
            "\n"
            "                10  ok.txt   (scaricato da FTP1)\n"
            "                 0  neg\n"
            "       2 File               10 byte\n"
            "         Spazio libero: 461 GB su 512 GB\n");
}

// What the shell cannot do yet says so, and its help does not offer it.
TEST_F(HostTest, HelpListsOnlyWhatRuns) {
  std::string help;
  // Joined into one string so that a single search covers the whole help.
  for (auto& l : *helpText("generic")) help += l + "\n";
  // The leading spaces in most listed texts tie the search to an entry of the help, so the same
  // word inside a description does not count. For ping and nslookup only one form is refused, so
  // the search is for that form.
  struct Case {
    const char* line;
    const char* cmd;     // what the refusal names
    const char* listed;  // how the help would offer it
  } cases[] = {
      {"ipv6 on", "ipv6", "  ipv6 ["},
      {"ping 2001:db8::1", "ping", "ping <ind IPv6>"},
      {"nslookup -type=AAAA web.lab", "nslookup", "-type=aaaa"},
      {"vpn up", "vpn", "  vpn "},
      {"ssh admin@10.0.0.1", "ssh", "  ssh "},
      {"rtsp 10.0.0.9", "rtsp", "  rtsp "},
      {"onvif", "onvif", "  onvif"},
      {"smb 10.0.0.9", "smb", "  smb "},
      {"modbus 10.0.0.9", "modbus", "  modbus "},
      {"mosquitto_pub -h 10.0.0.9 -t a -m b", "mosquitto_pub", "  mosquitto_pub "},
      {"mosquitto_sub -h 10.0.0.9 -t a", "mosquitto_sub", "  mosquitto_sub "},
      {"print 10.0.0.9 ciao", "print", "  print "},
  };
  for (auto& c : cases) {
    EXPECT_EQ(say(c.line), std::string(c.cmd) + ": comando non ancora disponibile in questa versione di Velicora.\n")
        << c.line;
    EXPECT_EQ(help.find(c.listed), std::string::npos) << c.listed;
  }
  // The counterpart of the loop above, which an empty help text would also pass.
  for (const char* offered : {"  ipconfig /renew", "  ping <ip|nome>", "  curl ", "  ftp ", "  fsutil ", "  arp -a"})
    EXPECT_NE(help.find(offered), std::string::npos) << offered;
}

// Every command with wrong or missing arguments: its own message, and the
// terminal stays usable.
TEST_F(HostTest, WrongArguments) {
  const std::string fsUsage = "Uso: fsutil file createnew <nome> <dimensione>   (in byte, oppure 250k, 12m, 2g)\n";
  const std::string tcpUsage =
      "Uso: tcptest <server web> [kB]   scarica dati di prova (da 1 a 256 kB, 32 se non indicato) e conta segmenti e "
      "ritrasmissioni\n";
  // The message names the command word alone, without its arguments. Known commands such as ping
  // or del give the same answer when their argument is missing.
  auto nr = [](const char* w) { return std::string("'") + w + "' is not recognized as an internal or external command.\n"; };
  // Two rows depend on parsing: 99t exceeds what a size may be, so it gets the usage text and not
  // the disk error, and an address with a stray quote is taken for a name, which leads to the
  // missing DNS server.
  struct Case {
    const char* line;
    std::string want;
  } cases[] = {
      {"ping", nr("ping")},
      {"tracert", nr("tracert")},
      {"traceroute", nr("traceroute")},
      {"curl", nr("curl")},
      {"del", nr("del")},
      {"rm", nr("rm")},
      {"dir C:\\", nr("dir")},
      {"ip", nr("ip")},
      {"ip route", nr("ip")},
      {"nslookup", "Uso: nslookup [-type=mx] <nome>\n"},
      {"nslookup -type=MX", "Uso: nslookup [-type=mx] <nome>\n"},
      {"ftp", "Uso: ftp <indirizzo o nome del server>\n"},
      {"tcptest", tcpUsage},
      {"fsutil", fsUsage},
      {"fsutil file", fsUsage},
      {"fsutil file createnew", fsUsage},
      {"fsutil file createnew x", fsUsage},
      {"fsutil file createnew x 12q", fsUsage},
      {"fsutil file createnew x 99t", fsUsage},
      {"fsutil volume createnew x 10", fsUsage},
      {"curl ftp://x/", "curl: (3) URL non valido. Esempio: curl http://web.lab/\n"},
      {"curl http://", "curl: (3) URL non valido. Esempio: curl http://web.lab/\n"},
      {"curl http://x:99999/", "curl: (3) URL non valido. Esempio: curl http://web.lab/\n"},
      {"ping \"10.0.0.1", "Nessun server DNS configurato: usa un indirizzo IP oppure imposta il DNS (ipconfig <ip> "
                          "<maschera> <gateway> <dns>).\n"},
      {"\"unbalanced", nr("\"unbalanced")},
  };
  for (auto& c : cases) {
    EXPECT_EQ(say(c.line), c.want) << c.line;
    // A busy terminal ignores what is typed, so a command left running would also spoil the cases
    // after it.
    EXPECT_FALSE(term().isBusy()) << c.line;
  }
  // Still answering.
  EXPECT_EQ(say("help"), [] {
    // Built from the same source the command prints, so a change in the help text needs no change
    // here.
    std::string s;
    for (auto& l : *helpText("generic")) s += l + "\n";
    return s;
  }());
  EXPECT_EQ(say("cls"), "");
  EXPECT_EQ(term().buf, "");  // the echoed line went too
}

}  // namespace
