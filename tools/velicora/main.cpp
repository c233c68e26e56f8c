// velicora: the simulator without a browser.
//   velicora api [--example]   the api as JSON lines on stdin/stdout
//   velicora check FILE...     what each project or cabling file is
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <fstream>
#include <sstream>

#include "api/api.hpp"

namespace {

int usage() {
  std::fputs(
      "uso: velicora api [--example]\n"
      "     velicora check FILE...\n"
      "  api        legge una richiesta JSON per riga da stdin e risponde una riga JSON su stdout\n"
      "  --example  parte dalla rete di esempio invece che dal tavolo vuoto\n"
      "  check      dice per ogni file se è un progetto o un cablaggio, se si può aprire, se è\n"
      "             stato modificato fuori da Velicora, se è di una versione più recente o precedente\n",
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
  return usage();
}
