// velicora: the simulator without a browser.
//   velicora api [--example]   the api as JSON lines on stdin/stdout
//   velicora check FILE...     what each project or cabling file is
//   velicora pcap PROJECT OUT --run SECONDS
//                              runs a project headless and writes its capture
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <fstream>
#include <sstream>
#include <vector>
#include <algorithm>

#include "api/api.hpp"

namespace {

int usage() {
  std::fputs(
      "uso: velicora api [--example]\n"
      "     velicora check FILE...\n"
      "     velicora pcap PROGETTO.velicora USCITA.pcap --run SECONDI\n"
      "  api        legge una richiesta JSON per riga da stdin e risponde una riga JSON su stdout\n"
      "  --example  parte dalla rete di esempio invece che dal tavolo vuoto\n"
      "  check      dice per ogni file se è un progetto o un cablaggio, se si può aprire, se è\n"
      "             stato modificato fuori da Velicora, se è di una versione più recente o precedente\n"
      "  pcap       apre il progetto, lo fa girare per SECONDI di tempo simulato e scrive tutto\n"
      "             il traffico catturato in un file pcap da aprire con un analizzatore di rete\n",
      stderr);
  return 2;
}

int runApi(bool example) {
  if (example) velicora::api::call({{"op", "example"}});
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::cout << velicora::api::callLine(line) << '\n' << std::flush;
  }
  return 0;
}

// Exit status 0 when every file opens and is known to be unaltered; 1 when
// any is altered, without an integrity value, refused or unreadable.
int runCheck(int argc, char** argv) {
  if (argc < 3) return usage();
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in) {
      std::cout << path << ": non si riesce a leggere il file\n";
      status = 1;
      continue;
    }
    auto slash = path.find_last_of("/\\");
    auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto ans = velicora::api::call({{"op", "check"}, {"text", text.str()}, {"name", name}});
    std::cout << path << ": " << ans.value("text", ans.value("error", "")) << "\n";
    if (!ans.value("fine", false)) status = 1;
  }
  return status;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

std::vector<unsigned char> unbase64(const std::string& s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<unsigned char> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = val(c);
    if (v < 0) continue;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back((unsigned char)((acc >> bits) & 0xff));
    }
  }
  return out;
}

// Exit status 0 when the file is written, 1 when the project does not open
// or the output cannot be written.
int runPcap(int argc, char** argv) {
  if (argc != 6 || std::strcmp(argv[4], "--run") != 0) return usage();
  char* end = nullptr;
  double secs = std::strtod(argv[5], &end);
  if (!end || *end || !(secs >= 0) || secs > 86400) return usage();
  std::string path = argv[2], text;
  if (!readFile(path, text)) {
    std::cerr << path << ": non si riesce a leggere il file\n";
    return 1;
  }
  auto slash = path.find_last_of("/\\");
  auto name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto opened = velicora::api::call({{"op", "open"}, {"text", text}, {"name", name}, {"accept", true}});
  if (!opened.value("ok", false) || !opened.value("opened", false)) {
    std::cerr << path << ": " << opened.value("error", "il progetto non si apre") << "\n";
    return 1;
  }
  // Display frames of 100 ms, as the page advances the clock.
  for (double ms = 0; ms < secs * 1000; ms += 100)
    velicora::api::call({{"op", "advance"}, {"ms", std::min(100.0, secs * 1000 - ms)}});
  double now = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
  auto ans = velicora::api::call({{"op", "pcap"}, {"now", now}});
  auto bytes = unbase64(ans.value("data", ""));
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::cerr << argv[3] << ": non si riesce a scrivere il file\n";
    return 1;
  }
  std::cout << ans.value("message", "") << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "api") == 0) {
    bool example = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--example") == 0) example = true;
      else return usage();
    }
    return runApi(example);
  }
  if (std::strcmp(argv[1], "check") == 0) return runCheck(argc, argv);
  if (std::strcmp(argv[1], "pcap") == 0) return runPcap(argc, argv);
  return usage();
}
