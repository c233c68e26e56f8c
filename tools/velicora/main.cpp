// velicora: the simulator without a browser.
//   velicora api [--example]   the api as JSON lines on stdin/stdout
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "api/api.hpp"
#include "workspace/example.hpp"

namespace {

int usage() {
  std::fputs(
      "uso: velicora api [--example]\n"
      "  api        legge una richiesta JSON per riga da stdin e risponde una riga JSON su stdout\n"
      "  --example  parte dalla rete di esempio invece che dal tavolo vuoto\n",
      stderr);
  return 2;
}

int runApi(bool example) {
  if (example) velicora::workspace::buildExample();
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::cout << velicora::api::callLine(line) << '\n' << std::flush;
  }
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
  return usage();
}
