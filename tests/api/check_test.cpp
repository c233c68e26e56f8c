// What `velicora check` says of a file: through the api, and the tool itself
// on files from disk.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "project/file.hpp"
#include "tests/api/api_fixture.hpp"

namespace {

using velicora::test::Json;

std::string fixturePath(const std::string& name) { return std::string(VELICORA_FIXTURES) + "/" + name; }

std::string fixture(const std::string& name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fixed save time keeps the signed text independent of the clock.
const char* const kSaved = "2026-12-21T03:09:37.123Z";

struct CheckTest : velicora::test::ApiFixture {
  // The smallest device record the cases need: a hostname and one interface without settings.
  // Passing another type gives a record that differs in the type alone.
  Json pcEntry(const char* type = "pc") {
    return Json{{"id", 1}, {"type", type}, {"x", 0}, {"y", 0}, {"cfg", {{"hostname", "PC1"}, {"ifs", {{"eth0", Json::object()}}}}}};
  }
  // The bare project without a signature. nextId is 2 because pcEntry uses id 1.
  Json project(Json devs) { return Json{{"app", "velicora"}, {"v", 1}, {"nextId", 2}, {"devs", devs}}; }
  // A signed file of this version holding `body`.
  std::string signedText(const Json& body) { return velicora::project::rfMake("progetto", body, kSaved); }
};

TEST_F(CheckTest, WhatEachFileIs) {
  add("pc");
  std::string good = ok({{"op", "fileText"}, {"kind", "progetto"}, {"salvato", kSaved}})["text"];
  std::string edited = good;
  // The five characters replaced include both quotes, and the new text is as long as the old. The
  // file stays readable JSON with a valid project, so only the integrity value can give the edit
  // away.
  edited.replace(edited.find("\"PC1\""), 5, "\"PC9\"");
  std::string cabling = ok({{"op", "fileText"}, {"kind", "cablaggio"}, {"salvato", kSaved}})["text"];
  Json noIfs = pcEntry();
  // A known type whose configuration lacks its interfaces, to be refused just like an unknown
  // type.
  noIfs["cfg"].erase("ifs");
  const std::string legacy =
      "progetto, file di una versione precedente senza impronta di integrità: non si può dire se è integro";
  // `fine` is true only for an intact signed file; one without a signature is not fine even though
  // nothing else is wrong with it. When an unsigned project also holds an unknown type, the
  // sentence is about not opening, not about the missing signature. A correct signature does not
  // help a body that cannot be opened or whose `devs` is an object instead of a list.
  struct Case {
    std::string text;
    std::string says;
    bool fine;
  } cases[] = {
      {good, "progetto, integro", true},
      {cabling, "cablaggio, integro", true},
      {edited, "progetto, modificato fuori da Velicora", false},
      {project(Json::array({pcEntry()})).dump(), legacy, false},
      {project(Json::array({pcEntry("astronave")})).dump(),
       "progetto, non si può aprire: Dispositivo non riconosciuto nel file.", false},
      {signedText(project(Json::array({pcEntry("astronave")}))),
       "progetto, non si può aprire: Dispositivo non riconosciuto nel file.", false},
      {signedText(project(Json::array({noIfs}))), "progetto, non si può aprire: Dispositivo non riconosciuto nel file.",
       false},
      {signedText(Json{{"app", "velicora"}, {"devs", Json::object()}}),
       "«a.velicora»: la firma c'è, ma il progetto dentro è incompleto.", false},
      {"{oops", "«a.velicora» non è un file di Velicora: il contenuto non è leggibile.", false},
  };
  // Taken before the loop and compared after it, so a case that loaded its project into the world
  // would show.
  Json before = ok({{"op", "serialize"}})["record"];
  for (auto& c : cases) {
    Json a = ok({{"op", "check"}, {"text", c.text}, {"name", "a.velicora"}});
    EXPECT_EQ(a["text"], c.says) << c.text.substr(0, 200);
    EXPECT_EQ(a["fine"], c.fine) << c.says;
  }
  EXPECT_EQ(ok({{"op", "serialize"}})["record"], before) << "checking loads nothing";
}

// Runs the tool; its output and exit status.
std::pair<std::string, int> tool(const std::string& args) {
  // Standard error is merged into the output, so messages match whichever stream they are written
  // to. The tool's path is quoted here; callers quote the file paths inside `args`.
  std::string cmd = std::string("'") + VELICORA_TOOL + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int st = pclose(p);
  // -1 stands for a tool that did not exit by itself, for example one killed by a signal, and
  // cannot be confused with an exit status.
  return {out, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

TEST_F(CheckTest, TheToolOnFiles) {
  add("pc");
  std::string good = ::testing::TempDir() + "velicora-check-buono.velicora";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the tool opens it.
  std::ofstream(good, std::ios::binary) << ok({{"op", "fileText"}, {"kind", "progetto"}, {"salvato", kSaved}})["text"].get<std::string>();
  struct Case {
    std::string file;
    std::string says;
  } cases[] = {
      {good, "progetto, integro"},
      {fixturePath("legacy.json"),
       "progetto, file di una versione precedente senza impronta di integrità: non si può dire se è integro"},
      // Saved by a newer version with a type this one does not know.
      {fixturePath("newer-unknown.velicora"), "progetto, non si può aprire: Dispositivo non riconosciuto nel file."},
      {fixturePath("manca.velicora"), "non si riesce a leggere il file"},
  };
  for (auto& c : cases) {
    auto [out, status] = tool("check '" + c.file + "'");
    EXPECT_EQ(out, c.file + ": " + c.says + "\n");
    // Status 0 is for the intact file alone: an unsigned file, one that cannot be opened and one
    // that cannot be read all give 1.
    EXPECT_EQ(status, c.file == good ? 0 : 1) << c.file;
  }
  // One bad file among good ones is enough for status 1.
  auto [out, status] = tool("check '" + good + "' '" + fixturePath("legacy.json") + "'");
  EXPECT_EQ(status, 1) << out;
  std::remove(good.c_str());
}

}  // namespace
