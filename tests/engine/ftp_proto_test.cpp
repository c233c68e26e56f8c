// FTP messages: their wire text, the lengths TCP sends for them, and what
// the event list says of them.
#include <gtest/gtest.h>

#include "engine/proto/app_text.hpp"
#include "engine/transport.hpp"

using namespace velicora::engine;

namespace {

FtpRequest cmd(FtpCmd c, std::string arg = {}) {
  FtpRequest q;
  q.cmd = c;
  q.arg = std::move(arg);
  return q;
}

FtpReply code(int n, std::string text) {
  FtpReply r;
  r.code = n;
  r.text = std::move(text);
  return r;
}

// Builds a message of the data connection. The command is RETR for both directions; op is what the
// summary must follow, so "stor" reads as STOR. Without a size it stands for the opening of the
// connection.
FtpRequest data(const char* op, std::optional<int64_t> size) {
  FtpRequest q = cmd(FtpCmd::RETR, "pub/a.bin");
  q.data = true;
  q.op = op;
  q.size = size;
  return q;
}

// The file itself, sent as a successful 226 reply with the data flag set; the flag keeps the code
// and text out of the summary.
FtpReply file(int64_t size) {
  FtpReply r = code(226, "Transfer complete.");
  r.data = true;
  r.ok = true;
  r.size = size;
  return r;
}

TEST(FtpProto, TextLengthLabelAndSummary) {
  FtpRequest user = cmd(FtpCmd::USER);
  user.user = "anna";
  user.pass = "segreta";
  FtpRequest stor = cmd(FtpCmd::STOR, "appunti.txt");
  // The size appears in the summary but must not count in the command's own length: "STOR
  // appunti.txt" plus CRLF is 18 bytes.
  stor.size = 5000;
  FtpReply list = code(226, "Directory send OK.");
  list.list = FtpList{{"pub"}, {{"leggimi.txt", 1200}}};
  struct Case {
    AppMessage m;
    std::string text, label, summ;
    int64_t len;  // what TCP sends
  } cases[] = {
      {user, "USER anna\r\nPASS segreta\r\n", "FTP", "USER anna · PASS", 25},
      {cmd(FtpCmd::PWD), "PWD\r\n", "FTP", "PWD", 5},
      {cmd(FtpCmd::CWD, "pub"), "CWD pub\r\n", "FTP", "CWD pub", 9},
      {stor, "STOR appunti.txt\r\n", "FTP", "STOR appunti.txt (5000 byte)", 18},
      {code(230, "Login successful."), "230 Login successful.\r\n", "FTP", "230 Login successful.", 23},
      {list, "226 Directory send OK.\r\n", "FTP", "226 Directory send OK.", 24},
      // data: no text; a file's bytes, else the nominal message
      {data("retr", std::nullopt), "", "FTP-DATA", "RETR pub/a.bin · apertura della connessione dati", 180},
      {data("stor", 5000), "", "FTP-DATA", "STOR pub/a.bin · 5000 byte del file", 5000},
      {file(1), "", "FTP-DATA", "1 byte del file", 1},
      {file(1048576), "", "FTP-DATA", "1048576 byte del file", 1048576},
      {file(1048577), "", "FTP-DATA", "1048577 byte del file", 180},
      {file(0), "", "FTP-DATA", "0 byte del file", 180},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.summ);
    EXPECT_EQ(appText(c.m), c.text);
    // The wire length is the text's length, thus 0 for data messages. appLen differs from it just
    // there: a file counts its bytes from 1 up to 1048576, and 0 or 1048577 falls back to 180. For
    // the login, 11 + 14 bytes make 25.
    EXPECT_EQ(wireLen(c.m), int64_t(c.text.size()));
    EXPECT_EQ(appLabel(c.m), c.label);
    EXPECT_EQ(appSumm(c.m), c.summ);
    EXPECT_EQ(appLen(&c.m), c.len);
  }
  PduRows rows;
  appRows(list, rows);
  ASSERT_EQ(rows.size(), 2u);
  // The listing shows up only here, directories first and marked with a slash.
  EXPECT_EQ(rows[1].v, "pub/\nleggimi.txt · 1200 byte");
}

}  // namespace
