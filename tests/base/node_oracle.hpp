#pragma once
// Asks Node what the browser's JavaScript makes of our test inputs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velicora::base::test {

inline bool haveNode() { return std::system("node --version >/dev/null 2>&1") == 0; }

// Runs `script` with Node. The script reads the lines of the file named by
// process.argv[2] and prints one line per answer. Returns the answers, or
// none when Node could not be run.
inline std::optional<std::vector<std::string>> runNode(const std::string& script,
                                                       const std::vector<std::string>& lines) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string base = ::testing::TempDir() + "velicora-" + std::to_string(::getpid()) + "-" +
                           (info ? std::string(info->name()) : "node");
  const std::string js = base + ".js", in = base + ".in", out = base + ".out";
  {
    std::ofstream(js, std::ios::binary) << script;
    std::ofstream f(in, std::ios::binary);
    for (const auto& l : lines) f << l << '\n';
  }
  const std::string cmd = "node '" + js + "' '" + in + "' > '" + out + "'";
  const int rc = std::system(cmd.c_str());
  std::vector<std::string> result;
  std::ifstream f(out, std::ios::binary);
  for (std::string l; std::getline(f, l);) result.push_back(l);
  std::remove(js.c_str());
  std::remove(in.c_str());
  std::remove(out.c_str());
  if (rc != 0) return std::nullopt;
  return result;
}

// Reads the input lines in a Node script.
inline constexpr const char* kNodeLines =
    "const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\\n');\n"
    "lines.pop();\n";

inline std::string hexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

}  // namespace velicora::base::test
