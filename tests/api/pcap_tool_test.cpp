// `velicora pcap`: a project run headless, its capture written as pcap.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/api/api_fixture.hpp"

namespace {

using velicora::test::Json;

// Runs the tool through the shell and returns what it prints, with the error stream joined in so
// that messages can be checked. The output is read to its end before closing, since the exit
// status is known only then.
std::string tool(const std::string& args, int& status) {
  std::string out;
  FILE* f = popen((std::string(VELICORA_TOOL) + " " + args + " 2>&1").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  status = WEXITSTATUS(pclose(f));
  return out;
}

struct PcapTool : velicora::test::ApiFixture {};

TEST_F(PcapTool, RunsTheProjectAndWritesItsCapture) {
  int pc = add("pc");
  int sw = add("s-cisco");
  ok({{"op", "cfg"}, {"id", pc}, {"path", {"dhcp"}}, {"value", true}});
  ok({{"op", "connect"}, {"a", pc}, {"pa", "eth0"}, {"b", sw}, {"pb", "FastEthernet0/1"}});
  std::string text = ok({{"op", "fileText"}, {"kind", "progetto"}, {"salvato", "2026-12-21T03:09:37.123Z"}})["text"];
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  auto dir = std::filesystem::temp_directory_path() / ("velicora-pcap-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto project = (dir / "lab.velicora").string(), out = (dir / "lab.pcap").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the tool opens it.
  std::ofstream(project, std::ios::binary) << text;

  int status = -1;
  std::string said = tool("pcap " + project + " " + out + " --run 10", status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_TRUE(said.starts_with("Salvati ")) << said;
  std::ifstream in(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // 24 bytes of file header, 16 of packet header and 60 of frame: more than 100 bytes means there
  // is at least one packet.
  ASSERT_GT(bytes.size(), 24u + 16 + 60);
  // The pcap magic number as written in little-endian order, with timestamps in microseconds.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xd4\xc3\xb2\xa1", 4));
  EXPECT_EQ(bytes[20], 1);  // Ethernet

  // The comma makes the tool run before the status is read. Wrong usage exits with 2, an
  // unreadable project with 1.
  EXPECT_EQ((tool("pcap " + project + " " + out, status), status), 2) << "without --run";
  std::string missing = tool("pcap " + (dir / "nessuno.velicora").string() + " " + out + " --run 1", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(missing.find("non si riesce a leggere il file"), std::string::npos) << missing;
  std::filesystem::remove_all(dir);
}

}  // namespace
