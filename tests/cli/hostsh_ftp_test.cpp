// The PC shell's FTP session against the FTP service of WEB1 on the
// services lab: exact transcripts, the space checks on both sides, the
// transfer time on the simulated clock and Ctrl+C.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "../engine/svclab.hpp"
#include "cli/hostsh.hpp"
#include "cli/term.hpp"
#include "engine/services/ftp.hpp"

using namespace velicora::cli;
using namespace velicora::engine;
using namespace velicora::engine::testing;

namespace {

// Lab with the FTP service of WEB1 switched on. Building one gives a complete world of its own, so
// a test can change server files or flags without undoing them afterwards.
struct FtpLab : SvcLab {
  FtpLab() {
    web1->cfg.ftpd->on = true;
    // Comes after the flag is set, so that whatever reacts to the change finds the service already
    // on.
    cfgChanged(*web1);
  }
  // Types the lines one by one, each when the terminal is free; the text
  // from the first echo on.
  std::string type(const std::vector<std::string>& lines) {
    Term& t = termOf(*pc1);
    // Taken before the first line runs, so the result holds the prompt and echo of that line but
    // nothing from earlier calls. That lets a test log in with one call and compare only the
    // output of the next.
    auto from = t.buf.size();
    for (auto& l : lines) {
      t.run(l);
      // Each round moves the simulated clock by 50 ms, so a line gets at most 4000 x 50 = 200000
      // ms. The limit turns a command that never ends into a failed expectation instead of an
      // endless loop.
      for (int i = 0; t.isBusy() && i < 4000; ++i) Topo::run(50);
      EXPECT_FALSE(t.isBusy()) << l;
    }
    return t.buf.substr(from);
  }
  // Appends straight to the server's list without going through a put, so no space check applies
  // and a test can fill the disk at will. The new entry comes after the two files the lab starts
  // with.
  void addServerFile(const char* dir, const char* name, int64_t size) {
    web1->cfg.ftpd->files.push_back(FtpFile{dir, name, size, {}});
  }
};

// What the terminal shows for a good login. The 220 and 331 replies stand after the password
// prompt because the client collects both answers first and talks to the server only then. The
// password's own line stays blank.
const std::string kLogin =
    "C:\\>ftp 10.0.2.5\n"
    "Connected to 10.0.2.5.\n"
    "User (10.0.2.5:(none)): studente\n"
    "Password: \n"
    "220 Server FTP di WEB1 pronto.\n"
    "331 Please specify the password.\n"
    "230 Login successful.\n";
const std::vector<std::string> kIn = {"ftp 10.0.2.5", "studente", "ftp1"};

// Puts the login lines in front of the given ones; the expected text of such a case therefore has
// to contain kLogin.
std::vector<std::string> session(std::vector<std::string> more) {
  auto lines = kIn;
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// One row of the transcript table. setup changes the fresh lab before anything is typed, out is
// compared with the whole text from the first echo on, and check looks at the state left behind.
// Either function may be null and is then skipped.
struct Case {
  const char* name;
  std::function<void(FtpLab&)> setup;
  std::vector<std::string> lines;
  std::string out;
  std::function<void(FtpLab&)> check;
};

TEST(FtpSession, Transcripts) {
  // The figures in the transcripts follow from the sizes: 245760 bytes in 0.04 s are 6144.00
  // Kbytes/sec with 1000 bytes to the Kbyte, and 5000 bytes in 0.02 s are 250.00. A get is checked
  // against the PC's space after the 150 reply has named the size (470 GB against 461 GB free),
  // while a put that is too big gets 552 before any 150.
  const Case cases[] = {
      {"login and listing", nullptr, session({"ls", "dir pub", "bye"}),
       kLogin +
           "ftp> ls\n150 Here comes the directory listing.\n"
           "drwxr-xr-x               pub/\n"
           "-rw-r--r--          1200 leggimi.txt\n"
           "226 Directory send OK.\n"
           "ftp> dir pub\n150 Here comes the directory listing.\n"
           "-rw-r--r--        245760 esercizio.pdf\n"
           "226 Directory send OK.\n"
           "ftp> bye\n221 Goodbye.\n",
       nullptr},
      {"failed login, then user", nullptr, {"ftp 10.0.2.5", "studente", "sbagliata", "ls", "user studente", "ftp1", "pwd", "quit"},
       "C:\\>ftp 10.0.2.5\nConnected to 10.0.2.5.\nUser (10.0.2.5:(none)): studente\nPassword: \n"
       "530 Login incorrect.\nLogin failed.\n"
       "ftp> ls\nNot connected. Scrivi «user <nome>» per riprovare l'accesso, «bye» per uscire.\n"
       "ftp> user studente\nPassword: \n230 Login successful.\n"
       "ftp> pwd\n257 \"/\" is the current directory\n"
       "ftp> quit\n221 Goodbye.\n",
       nullptr},
      {"anonymous reads and may not write", nullptr, {"ftp 10.0.2.5", "", "", "cd pub", "mkdir x", "delete esercizio.pdf", "exit"},
       "C:\\>ftp 10.0.2.5\nConnected to 10.0.2.5.\nUser (10.0.2.5:(none)): \nPassword: \n"
       "220 Server FTP di WEB1 pronto.\n331 Please specify the password.\n230 Login successful.\n"
       "ftp> cd pub\n250 Directory successfully changed.\n"
       "ftp> mkdir x\n550 Permission denied.\n"
       "ftp> delete esercizio.pdf\n550 Permission denied.\n"
       "ftp> exit\n221 Goodbye.\n",
       nullptr},
      {"no anonymous access",
       [](FtpLab& l) { l.web1->cfg.ftpd->anon = false; },
       {"ftp 10.0.2.5", "anonymous", "", "bye"},
       "C:\\>ftp 10.0.2.5\nConnected to 10.0.2.5.\nUser (10.0.2.5:(none)): anonymous\nPassword: \n"
       "530 Login incorrect.\nLogin failed.\nftp> bye\n221 Goodbye.\n",
       nullptr},
      {"folders", nullptr,
       session({"cd pub", "pwd", "cd nessuna", "cd ..", "mkdir compiti", "mkdir compiti", "rmdir pub", "cd compiti",
                "rmdir /compiti", "pwd", "mkdir", "bye"}),
       kLogin +
           "ftp> cd pub\n250 Directory successfully changed.\n"
           "ftp> pwd\n257 \"/pub\" is the current directory\n"
           "ftp> cd nessuna\n550 Failed to change directory.\n"
           "ftp> cd ..\n250 Directory successfully changed.\n"
           "ftp> mkdir compiti\n257 \"/compiti\" created\n"
           "ftp> mkdir compiti\n550 Create directory operation failed.\n"
           "ftp> rmdir pub\n550 Remove directory operation failed: la cartella non è vuota.\n"
           "ftp> cd compiti\n250 Directory successfully changed.\n"
           "ftp> rmdir /compiti\n250 Remove directory operation successful.\n"
           "ftp> pwd\n257 \"/\" is the current directory\n"
           "ftp> mkdir\nManca il nome.\n"
           "ftp> bye\n221 Goodbye.\n",
       [](FtpLab& l) { EXPECT_EQ(l.web1->cfg.ftpd->dirs, std::vector<std::string>{"/pub"}); }},
      {"delete", nullptr, session({"delete leggimi.txt", "del leggimi.txt", "bye"}),
       kLogin + "ftp> delete leggimi.txt\n250 Delete operation successful.\n"
                "ftp> del leggimi.txt\n550 Delete operation failed.\n"
                "ftp> bye\n221 Goodbye.\n",
       [](FtpLab& l) { EXPECT_EQ(l.web1->cfg.ftpd->files.size(), 1u); }},
      {"get that fits", nullptr, session({"get pub/esercizio.pdf", "get manca.txt", "get", "!dir", "bye"}),
       kLogin +
           "ftp> get pub/esercizio.pdf\n200 PORT command successful.\n"
           "150 Opening BINARY mode data connection for esercizio.pdf (245760 bytes).\n"
           "226 Transfer complete.\n"
           "ftp: 245760 bytes received in 0.04Seconds 6144.00Kbytes/sec.\n"
           "ftp> get manca.txt\n550 Failed to open file.\n"
           "ftp> get\nUso: get <file>\n"
           "ftp> !dir\n Directory of C:\\Users\\studente\\Documenti\n\n"
           "           245.760  esercizio.pdf   (scaricato da 10.0.2.5)\n"
           "       1 File          245.760 byte\n"
           "         Spazio libero: 461 GB su 512 GB\n"
           "ftp> bye\n221 Goodbye.\n",
       nullptr},
      {"get that does not fit", [](FtpLab& l) { l.addServerFile("/", "grande.iso", 470'000'000'000); },
       session({"get grande.iso", "bye"}),
       kLogin +
           "ftp> get grande.iso\n"
           "150 Opening BINARY mode data connection for grande.iso (470000000000 bytes).\n"
           "ftp: spazio insufficiente su questo dispositivo: servono 470 GB, liberi 461 GB. Trasferimento annullato.\n"
           "ftp> bye\n221 Goodbye.\n",
       [](FtpLab& l) { EXPECT_TRUE(filesOf(*l.pc1).empty()) << "no file created"; }},
      {"put", nullptr, {"fsutil file createnew appunti.txt 5000", "ftp 10.0.2.5", "studente", "ftp1", "put appunti.txt", "put nulla.txt", "put", "bye"},
       "C:\\>fsutil file createnew appunti.txt 5000\nFile appunti.txt creato (5 kB).\n" + kLogin +
           "ftp> put appunti.txt\n200 PORT command successful.\n150 Ok to send data.\n226 Transfer complete.\n"
           "ftp: 5000 bytes sent in 0.02Seconds 250.00Kbytes/sec.\n"
           "ftp> put nulla.txt\nnulla.txt: File not found. I file di questo dispositivo si vedono con !dir\n"
           "ftp> put\n(nessun nome): File not found. I file di questo dispositivo si vedono con !dir\n"
           "ftp> bye\n221 Goodbye.\n",
       [](FtpLab& l) {
         auto& f = l.web1->cfg.ftpd->files;
         // Stops here on a wrong count, since f[2] below would otherwise read past the end. Two
         // files come with the lab and the upload is the third.
         ASSERT_EQ(f.size(), 3u);
         // The session never left the root folder, so dir is "/" and joining it to the name gives
         // the full path.
         EXPECT_EQ(f[2].dir + f[2].name, "/appunti.txt");
         EXPECT_EQ(f[2].size, 5000);
       }},
      {"put that fills the server", [](FtpLab& l) { l.addServerFile("/", "archivio.tar", 800'000'000'000); },
       {"fsutil file createnew film.mkv 200g", "ftp 10.0.2.5", "studente", "ftp1", "put film.mkv", "bye"},
       "C:\\>fsutil file createnew film.mkv 200g\nFile film.mkv creato (200 GB).\n" + kLogin +
           "ftp> put film.mkv\n552 Requested file action aborted: spazio insufficiente sul server (liberi 100,0 GB).\n"
           "ftp> bye\n221 Goodbye.\n",
       [](FtpLab& l) { EXPECT_EQ(l.web1->cfg.ftpd->files.size(), 3u) << "nothing stored"; }},
      {"the server switched off", [](FtpLab& l) { l.web1->cfg.ftpd->on = false; }, {"ftp 10.0.2.5", "studente", "ftp1"},
       "C:\\>ftp 10.0.2.5\nConnected to 10.0.2.5.\nUser (10.0.2.5:(none)): studente\nPassword: \n"
       "ftp: connect: Connection refused (il servizio FTP del server è spento?)\n",
       [](FtpLab& l) { EXPECT_FALSE(termOf(*l.pc1).ask) << "the client has ended"; }},
      {"help and unknown commands", nullptr, session({"", "help", "!ls", "boh", "bye"}),
       kLogin +
           "ftp> \n"
           "ftp> help\n"
           "Comandi: ls | dir    cd <cartella>    pwd    get <file>    put <file>    delete <file>    mkdir <cartella>    "
           "rmdir <cartella>\n"
           "         !dir (file di questo dispositivo)    user <nome>    bye\n"
           "ftp> !ls\n Directory of C:\\Users\\studente\\Documenti\n\n       0 File                0 byte\n"
           "         Spazio libero: 461 GB su 512 GB\n"
           "ftp> boh\n?Invalid command. Scrivi help per l'elenco.\n"
           "ftp> bye\n221 Goodbye.\n",
       nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop so that files deleted or stored by one case cannot reach the next.
    FtpLab lab;
    if (c.setup) c.setup(lab);
    EXPECT_EQ(lab.type(c.lines), c.out);
    // Each case ends the client, by bye, quit, exit or a refused connection, so the shell's own
    // prompt has to be back. The prompt is asked for separately because the buffer receives it
    // only together with the next echoed line.
    EXPECT_EQ(termOf(*lab.pc1).prompt(), "C:\\>");
    if (c.check) c.check(lab);
  }
}

// The service going away in the middle of a session: the command says why
// and the prompt comes back.
TEST(FtpSession, ServerSwitchedOffDuringTheSession) {
  FtpLab lab;
  lab.type(kIn);
  // Switched off after the login has succeeded; the table above covers a service that is off
  // before it.
  lab.web1->cfg.ftpd->on = false;
  EXPECT_EQ(lab.type({"ls"}), "ftp> ls\nftp: connect: Connection refused (il servizio FTP del server è spento?)\n");
  // Unlike a refusal at login, which ends the client, a refusal here leaves it running, so the
  // user can still type bye.
  EXPECT_EQ(termOf(*lab.pc1).prompt(), "ftp> ");
}

// The terminal is busy for min(5000, 300 + size / 11.5 MB/s) ms after the
// file's last byte has arrived.
TEST(FtpSession, TransferTimeOnTheSimulatedClock) {
  // The first two sizes stay under the cap: 245760 bytes give 300 + 21.4 = 321.4 ms and 1048576
  // bytes give 300 + 91.2 = 391.2 ms. The third would need about 17691 ms and is cut to 5000.
  for (int64_t size : {int64_t(245760), int64_t(1048576), int64_t(200'000'000)}) {
    SCOPED_TRACE(size);
    FtpLab lab;
    lab.addServerFile("/", "prova.bin", size);
    lab.type(kIn);
    Term& t = termOf(*lab.pc1);
    t.run("get prova.bin");
    // Negative means that the last data segment has not been seen yet.
    double arrived = -1;
    // The limit on the clock ends the loop if the transfer never completes; the login has already
    // used part of that time.
    while (t.buf.find("226 Transfer complete.") == std::string::npos && W.t < 120000) {
      // Steps of 1 ms, because the moment the 226 line appears is known only to the length of a
      // step and the comparison below allows just 1 ms.
      Topo::run(1);
      // The message object travels on the segment that completes the message, so a received
      // FTP-DATA segment with app set marks the arrival of the last byte. Once found, the event
      // list is not searched again.
      if (arrived < 0)
        for (auto& e : W.events)
          if (e.at == "PC1" && e.status == "rx" && e.proto == "FTP-DATA" && e.fr.ip && e.fr.ip->tcp &&
              e.fr.ip->tcp->app)
            arrived = e.t;
    }
    // Without an arrival time the difference below would be measured from -1 and mean nothing.
    ASSERT_GE(arrived, 0);
    EXPECT_NEAR(W.t - arrived, std::min(5000.0, 300 + double(size) / 11.5e6 * 1000), 1.0);
    EXPECT_EQ(filesOf(*lab.pc1).at(0).size, size);
  }
}

// Ctrl+C while the bytes arrive ends the client: no file, no more output.
TEST(FtpSession, InterruptedTransferEndsTheClient) {
  FtpLab lab;
  // 50 MB keep the terminal busy for about 300 + 4348 = 4648 ms after the last byte, which leaves
  // ample time to interrupt.
  lab.addServerFile("/", "video.mp4", 50'000'000);
  lab.type(kIn);
  Term& t = termOf(*lab.pc1);
  t.run("get video.mp4");
  while (t.buf.find("150 Opening") == std::string::npos) Topo::run(50);
  ASSERT_TRUE(t.isBusy());
  t.interrupt();
  // A copy, so that it keeps the text as it was right after the interrupt while the terminal's
  // buffer could still grow.
  auto cut = t.buf;
  // 20 s are well beyond the rest of the transfer, so a late completion would have shown itself by
  // now.
  Topo::run(20000);
  EXPECT_EQ(t.buf, cut);
  EXPECT_TRUE(cut.ends_with("^C\n")) << cut;
  // No question is pending any more: the interrupt ends the whole FTP client and not just the get,
  // hence the shell prompt instead of "ftp> ".
  EXPECT_FALSE(t.ask);
  EXPECT_EQ(t.prompt(), "C:\\>");
  EXPECT_TRUE(filesOf(*lab.pc1).empty());
}

// A data message of a file carries exactly the file's bytes in its
// segments; the control messages carry their text.
TEST(FtpWire, RetrDataLengthIsTheFileSize) {
  FtpLab lab;
  lab.type(session({"get leggimi.txt", "get pub/esercizio.pdf", "bye"}));
  std::map<int64_t, int64_t> bytes;  // by the segment's destination port towards PC1
  // Both start at 0, so a transfer whose closing reply never appears fails the comparison at the
  // end.
  int64_t file1 = 0, file2 = 0;
  for (auto& c : W.cap) {
    // The capture also holds entries without a frame, an IP packet or a TCP segment, and each
    // level has to be tested before the next is read.
    if (!c.fr || !c.fr->ip || !c.fr->ip->tcp) continue;
    auto& tcp = *c.fr->ip->tcp;
    // once per segment: as it leaves the server, first sendings only
    if (tcp.sport != kFtpDataPort || c.a != lab.web1->id || tcp.rtx) continue;
    // Totals are kept apart by client port; if both transfers fell under one key, the second would
    // read 1200 + 245760 = 246960.
    bytes[tcp.dport] += tcp.len;
    // When the segment with the reply object passes, the running total already includes that
    // segment, so it is the length of the whole message. The announced size decides which file it
    // belongs to: 1200 is leggimi.txt and other sizes count as the PDF.
    if (tcp.app)
      if (auto* r = std::get_if<FtpReply>(tcp.app.get()); r && r->data && r->ok)
        (r->size == 1200 ? file1 : file2) = bytes[tcp.dport];
  }
  EXPECT_EQ(file1, 1200);
  EXPECT_EQ(file2, 245760);
}

}  // namespace
