/*
 * Checks the digests and the key behind the integrity value of saved files. The hash and the HMAC
 * are compared with published test vectors, which need no build setting, so a failure there points
 * to the algorithm. The last test ties the key in the binary to the key file beside the sources
 * and is skipped when that file can't be opened.
 */
#include "project/integrity.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/base/node_oracle.hpp"

namespace velicora::project {
using namespace velicora::base;
namespace {

std::string unhex(std::string_view h) {
  std::string out;
  // Reads two digits a step, so "0b" gives byte 11; the bound drops an odd last digit, and stoi
  // throws on a pair that starts with no hex digit.
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

// RFC 4231, test cases 1 to 4, 6 and 7 (case 5 truncates its output).
TEST(Integrity, HmacSha256MatchesRfc4231) {
  const struct {
    std::string key, data;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) EXPECT_EQ(hmacSha256Hex(c.key, c.data), c.mac) << c.data;
}

// The third input has 56 bytes: with the 0x80 byte and the 8-byte length it needs 65, so the
// padding spills into a second 64-byte block.
TEST(Integrity, Sha256MatchesFips180) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The key is decoded from the build setting: its bytes must be the digits
// of the key file the build was given.
TEST(Integrity, KeyIsTheBuildSetting) {
  const std::string key = rfKey();
  ASSERT_EQ(key.size(), 32u);
  std::string path = __FILE__;
  // rfind cuts at the last match, so a parent folder with the same name does no harm.
  path = path.substr(0, path.rfind("tests/project/")) + "project/rfkey.txt";
  std::ifstream f(path);
  if (!f) GTEST_SKIP() << "key file not found next to the sources";
  std::stringstream ss;
  ss << f.rdbuf();
  std::string hex = ss.str();
  // An editor's final newline isn't part of the key, and hexOf gives no trailing blanks to match
  // it.
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
    hex.pop_back();
  EXPECT_EQ(test::hexOf(key), hex);
}

}  // namespace
}  // namespace velicora::project
