/*
 * Exercises the signed project file format from end to end. One small project body goes through
 * rfMake to become text, and rfRead turns that text back into a body, a header and flags saying
 * whether it was altered, is newer or is legacy. Tests that expect the altered flag edit the
 * parsed record and write it out with its old sum, while tests that need a valid sum after an edit
 * go through signedFile. The later tests follow what happens after an altered file is accepted: a
 * mark is built, stored in the body, saved again and finally shown in the opening notice.
 */
#include "project/file.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "base/jsontext.hpp"
#include "base/utf16.hpp"

namespace velicora::project {
using namespace velicora::base;
namespace {

// This instant is 1797822577123 ms since 1970, the number the date tests use. It is 03:09 UTC, so
// the notices, built with an offset of 60 minutes, show 04:09.
const char* kWhen = "2026-12-21T03:09:37.123Z";

// The check is EXPECT because ASSERT cannot be used in a function that returns a value. After bad
// input the failure is recorded and the caller still gets whatever value the reader left.
Json parse(std::string_view text) {
  JsonRead r = readJson(text);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.value;
}

// The odd values are deliberate test material: an accented letter, a letter outside the 16-bit
// range, a lone surrogate, a fraction, and empty arrays and objects. Other tests search the saved
// text for pieces such as "SW1", Fa0/1, 0.5 and "nextId": 5, so a change here can break them.
Json sampleBody() {
  return parse(R"({
    "app": "velicora", "v": 1, "nextId": 5,
    "devs": [
      {"id": 1, "type": "pc", "x": 10, "y": -20,
       "cfg": {"hostname": "PC-Città", "ifs": {"eth0": {"ip": "192.168.1.2", "mask": 24}},
               "note": "prova 😀 \ud800", "w": 0.5}},
      {"id": 2, "type": "sw-cisco", "x": 200, "y": 20, "cfg": {"hostname": "SW1", "ifs": {}}}
    ],
    "links": [{"id": 3, "a": {"dev": 1, "port": "eth0"}, "b": {"dev": 2, "port": "Fa0/1"}}],
    "notes": [], "racks": [], "rackv": 2, "cab": {"sites": [], "geo": []}
  })");
}

std::string saved() { return rfMake("progetto", sampleBody(), kWhen); }

// A file record signed as the program would sign it.
std::string signedFile(Json file) {
  // The old sum goes first, so that rfSum never sees it. The record is taken by value, so the
  // caller's copy keeps its own state and can be edited and signed again.
  file["velicora"].erase("impronta");
  // In C++17 the right side of an assignment is evaluated first, so rfSum runs before the left
  // side creates the new member.
  file["velicora"]["impronta"] = rfSum(file);
  return writeIndented(file);
}

// Builds an equal value with the members of each object in the opposite order, at every depth:
// {"a":1,"b":2} becomes {"b":2,"a":1}. Arrays keep their order, because there the order is part of
// the value.
Json reversedKeys(const Json& v) {
  if (v.is_array()) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(reversedKeys(e));
    return out;
  }
  if (!v.is_object()) return v;
  Json out = Json::object();
  // Members are collected first so they can be walked backwards. Inserting them in that order is
  // enough because Json keeps insertion order, which the header test below also depends on.
  std::vector<std::pair<std::string, Json>> members;
  for (const auto& [k, e] : v.items()) members.emplace_back(k, reversedKeys(e));
  for (auto it = members.rbegin(); it != members.rend(); ++it) out[it->first] = it->second;
  return out;
}

// Changes only the first match. A missing match fails the test, since otherwise a variant that
// changed nothing would pass unnoticed.
std::string replaceOnce(std::string s, std::string_view from, std::string_view to) {
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(RfMake, WritesHeaderFirstThenTheContent) {
  const std::string text = saved();
  const Json file = parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, _] : file.items()) keys.push_back(k);
  // The header must come before all the content, and the content keeps the order of sampleBody.
  EXPECT_EQ(keys, (std::vector<std::string>{"velicora", "app", "v", "nextId", "devs", "links",
                                            "notes", "racks", "rackv", "cab"}));
  const Json& head = file["velicora"];
  std::vector<std::string> hk;
  for (const auto& [k, _] : head.items()) hk.push_back(k);
  EXPECT_EQ(hk, (std::vector<std::string>{"firma", "formato", "versione", "contenuto", "salvato",
                                          "impronta"}));
  const std::string imp = head["impronta"];
  // The prefix "hmac-sha256:" takes 12 characters, and 32 bytes in hexadecimal take 64. The size
  // is asserted because the checks below cut and scan at position 12.
  ASSERT_EQ(imp.size(), 12u + 64u);
  EXPECT_EQ(imp.substr(0, 12), "hmac-sha256:");
  EXPECT_EQ(imp.find_first_not_of("0123456789abcdef", 12), std::string::npos);
  // The first 120 bytes run up to and including the opening quote of the save time, so they hold
  // all the fixed text before the first value that varies.
  EXPECT_EQ(text.substr(0, 120),
            "{\n \"velicora\": {\n  \"firma\": \"VELICORA\",\n  \"formato\": 2,\n  \"versione\": "
            "\"1.3.7\",\n  \"contenuto\": \"progetto\",\n  \"salvato\": \"");
  EXPECT_NE(text.find("\"salvato\": \"2026-12-21T03:09:37.123Z\",\n  \"impronta\": \"" + imp +
                      "\"\n },\n \"app\": \"velicora\",\n \"v\": 1,"),
            std::string::npos);
  // A complete letter is written as itself, but a lone surrogate has no valid UTF-8 form and must
  // stay an escape.
  EXPECT_NE(text.find("\"note\": \"prova 😀 \\ud800\""), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text, writeIndented(file));  // exactly the one-space layout
}

TEST(RfMake, SumCoversWhatTheReaderFinds) {
  // Values JSON text cannot hold turn into what a reader will see.
  Json body = sampleBody();
  // JSON has no NaN. It is written as null, so the sum has to be taken over null as well, or the
  // file would look altered as soon as it is read.
  body["devs"][0]["cfg"]["nan"] = NAN;
  // A discarded value has no text form, so its key must vanish from the file and from the sum
  // alike.
  body["devs"][0]["cfg"]["gone"] = Json(Json::value_t::discarded);
  // 9223372036854775807 has no exact double, which makes it a good probe for a sum that treats
  // numbers differently when saving and when reading.
  body["devs"][0]["cfg"]["big"] = std::numeric_limits<std::int64_t>::max();
  // These two bytes are not valid UTF-8, so the text read back cannot be assumed to equal the
  // string put in. The sum still has to match.
  body["devs"][0]["cfg"]["bad"] = "\xff\xfe";
  // A body may already carry a member with the header's name. The generated header must win, which
  // the last check of this test confirms.
  body["velicora"] = "not a header";
  const ReadResult r = rfRead(rfMake("progetto", body, kWhen), "x.velicora");
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_FALSE(r.altered);
  EXPECT_TRUE(r.body["devs"][0]["cfg"]["nan"].is_null());
  EXPECT_FALSE(r.body["devs"][0]["cfg"].contains("gone"));
  EXPECT_EQ(r.head["firma"], "VELICORA");
}

TEST(RfRead, SavedFileReadsBackUnaltered) {
  const ReadResult r = rfRead(saved(), "rete.velicora");
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.kind, "progetto");
  EXPECT_FALSE(r.altered);
  EXPECT_FALSE(r.newer);
  EXPECT_FALSE(r.legacy);
  // The header is taken out of the body on reading, so the body equals exactly what was given to
  // rfMake.
  EXPECT_EQ(r.body, sampleBody());
  EXPECT_EQ(r.head["versione"], "1.3.7");
  EXPECT_EQ(r.head["salvato"], kWhen);

  // The second content kind needs only the cab member, with no app or devs.
  const ReadResult cab = rfRead(rfMake("cablaggio", parse(R"({"cab":{"sites":[],"geo":[]}})"), kWhen), "");
  ASSERT_TRUE(cab.ok()) << cab.err;
  EXPECT_EQ(cab.kind, "cablaggio");
  EXPECT_FALSE(cab.altered);
  EXPECT_EQ(cab.body, parse(R"({"cab":{"sites":[],"geo":[]}})"));
}

// The sum depends on the parsed values, not on the bytes. Spacing, key order, the spelling of
// numbers and the choice between a letter and its escape may all change without raising the
// altered flag.
TEST(RfRead, ChangesThatKeepTheValuesDoNotAlter) {
  const std::string text = saved();
  const std::pair<const char*, std::function<std::string(const std::string&)>> variants[] = {
      {"compact", [](const std::string& t) { return writeCompact(parse(t)); }},
      {"keys reordered", [](const std::string& t) { return writeIndented(reversedKeys(parse(t))); }},
      {"byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
      {"CRLF and tabs",
       [](const std::string& t) {
         std::string out;
         // Line breaks in the saved text fall only between tokens, since JSON escapes those inside
         // strings. Adding a carriage return and a tab here therefore touches no value.
         for (char c : t) out += c == '\n' ? std::string("\r\n\t") : std::string(1, c);
         return out;
       }},
      {"1.0 for 1", [](const std::string& t) { return replaceOnce(t, "\"v\": 1,", "\"v\": 1.0,"); }},
      {"5e0 for 5",
       [](const std::string& t) { return replaceOnce(t, "\"nextId\": 5,", "\"nextId\": 5e0,"); }},
      {"0.50 for 0.5", [](const std::string& t) { return replaceOnce(t, "0.5", "0.50"); }},
      {"escaped letter",
       [](const std::string& t) { return replaceOnce(t, "\"SW1\"", "\"\\u0053W\\u0031\""); }},
      {"escaped accent and pair",
       [](const std::string& t) {
         // The emoji is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits give d83d
         // and lower ten bits de00, so the pair names the same letter.
         return replaceOnce(replaceOnce(t, "Città", "Citt\\u00E0"), "😀", "\\ud83d\\ude00");
       }},
      {"escaped slash", [](const std::string& t) { return replaceOnce(t, "Fa0/1", "Fa0\\/1"); }},
  };
  for (const auto& [what, change] : variants) {
    const ReadResult r = rfRead(change(text), "rete.velicora");
    ASSERT_TRUE(r.ok()) << what << ": " << r.err;
    EXPECT_FALSE(r.altered) << what;
  }
}

// An altered file is still readable: ok() stays true and only the flag is raised, leaving the
// decision to the caller. A sum that is missing, is not text or differs only in letter case counts
// as altered too, not as a refusal.
TEST(RfRead, OneChangedValueAnywhereAlters) {
  const Json file = parse(saved());
  // The header is covered as well as the content, so a changed date or version, or an extra header
  // key, raises the flag. In the surrogate case the bytes ED A0 81 stand for U+D801 where the
  // sample has U+D800, so two different lone surrogates must not be treated as equal.
  const std::pair<const char*, std::function<void(Json&)>> edits[] = {
      {"device name", [](Json& f) { f["devs"][0]["cfg"]["hostname"] = "PC-Citta"; }},
      {"address", [](Json& f) { f["devs"][0]["cfg"]["ifs"]["eth0"]["ip"] = "192.168.1.3"; }},
      {"number", [](Json& f) { f["devs"][0]["cfg"]["w"] = 0.25; }},
      {"rackv", [](Json& f) { f["rackv"] = 2.5; }},
      {"save date", [](Json& f) { f["velicora"]["salvato"] = "2026-12-21T03:09:37.124Z"; }},
      {"version", [](Json& f) { f["velicora"]["versione"] = "1.3.6"; }},
      {"header key added", [](Json& f) { f["velicora"]["autore"] = "io"; }},
      {"key added", [](Json& f) { f["loss"] = true; }},
      {"key removed", [](Json& f) { f.erase("notes"); }},
      {"null for absent", [](Json& f) { f["devs"][1]["cfg"]["gw"] = nullptr; }},
      {"element removed", [](Json& f) { f["devs"].erase(1); }},
      {"lone surrogate", [](Json& f) { f["devs"][0]["cfg"]["note"] = "prova 😀 \xed\xa0\x81"; }},
      {"sum removed", [](Json& f) { f["velicora"].erase("impronta"); }},
      {"sum not text", [](Json& f) { f["velicora"]["impronta"] = 12; }},
      {"sum upper case",
       [](Json& f) { f["velicora"]["impronta"] = jsUpper(f["velicora"]["impronta"].get<std::string>()); }},
  };
  for (const auto& [what, edit] : edits) {
    // Each edit starts from the untouched record, so one case cannot hide the effect of another.
    // The sum is not renewed after the edit.
    Json changed = file;
    edit(changed);
    const ReadResult r = rfRead(writeIndented(changed), "rete.velicora");
    ASSERT_TRUE(r.ok()) << what << ": " << r.err;
    EXPECT_TRUE(r.altered) << what;
  }
}

// The cases also fix the order of the checks: readable JSON, an object, the signature, the format
// number, and only then the content. For example, "formato":"3" with no content at all reports a
// format that is too new, not an incomplete project.
TEST(RfRead, RefusalsSayWhy) {
  const std::string nm = "«rete.velicora»";
  // An empty name makes the message begin with "Il testo" instead of the quoted file name. Two
  // byte-order marks are refused although a single one is accepted, and the old cabling marker
  // counts only when it is exactly true, not 1.
  const struct {
    std::string text, name, err;
  } cases[] = {
      {"{", "rete.velicora", nm + " non è un file di Velicora: il contenuto non è leggibile."},
      {"", "", "Il testo non è un file di Velicora: il contenuto non è leggibile."},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "", "Il testo non è un file di Velicora: il contenuto non è leggibile."},
      {"[1]", "rete.velicora", nm + " non è un file di Velicora."},
      {"null", "", "Il testo non è un file di Velicora."},
      {"\"VELICORA\"", "", "Il testo non è un file di Velicora."},
      {R"({"app":"velicora"})", "rete.velicora", nm + " non è un file di Velicora: manca la firma iniziale."},
      {R"({"app":"velicora","devs":{}})", "", "Il testo non è un file di Velicora: manca la firma iniziale."},
      {R"({"velicoraCablaggio":true})", "", "Il testo non è un file di Velicora: manca la firma iniziale."},
      {R"({"velicoraCablaggio":1,"cab":{}})", "", "Il testo non è un file di Velicora: manca la firma iniziale."},
      {R"({"velicora":{"firma":"velicora"}})", "rete.velicora",
       nm + " non è un file di Velicora: la firma iniziale non è quella giusta."},
      {R"({"velicora":null,"app":"velicora","devs":[]})", "",
       "Il testo non è un file di Velicora: la firma iniziale non è quella giusta."},
      {R"({"velicora":["VELICORA"]})", "", "Il testo non è un file di Velicora: la firma iniziale non è quella giusta."},
      {R"({"velicora":{"firma":"VELICORA"}})", "rete.velicora",
       nm + ": l'intestazione non dice in che formato è scritto."},
      {R"({"velicora":{"firma":"VELICORA","formato":"due"}})", "", "Il testo: l'intestazione non dice in che formato è scritto."},
      {R"({"velicora":{"firma":"VELICORA","formato":0.5}})", "", "Il testo: l'intestazione non dice in che formato è scritto."},
      {R"({"velicora":{"firma":"VELICORA","formato":null}})", "", "Il testo: l'intestazione non dice in che formato è scritto."},
      {R"({"velicora":{"firma":"VELICORA","formato":true}})", "", "Il testo: l'intestazione non dice in che formato è scritto."},
      {R"({"velicora":{"firma":"VELICORA","formato":3,"versione":"1.9.0"},"app":"velicora","devs":[]})",
       "rete.velicora",
       nm + " è stato salvato con Velicora 1.9.0, in un formato che questa versione (1.3.7) non "
            "conosce. Aggiorna Velicora."},
      {R"({"velicora":{"firma":"VELICORA","formato":"3"}})", "",
       "Il testo è stato salvato con Velicora più recente, in un formato che questa versione "
       "(1.3.7) non conosce. Aggiorna Velicora."},
      {R"({"velicora":{"firma":"VELICORA","formato":2,"contenuto":"progetto"},"app":"velicora"})",
       "rete.velicora", nm + ": la firma c'è, ma il progetto dentro è incompleto."},
      {R"({"velicora":{"firma":"VELICORA","formato":2},"app":"altro","devs":[]})", "",
       "Il testo: la firma c'è, ma il progetto dentro è incompleto."},
      {R"({"velicora":{"firma":"VELICORA","formato":2,"contenuto":"cablaggio"},"app":"velicora","devs":[]})",
       "rete.velicora", nm + ": la firma c'è, ma mancano piantine e cablaggio."},
      {R"({"velicora":{"firma":"VELICORA","formato":2,"contenuto":"cablaggio"},"cab":[]})", "",
       "Il testo: la firma c'è, ma mancano piantine e cablaggio."},
  };
  for (const auto& c : cases) {
    const ReadResult r = rfRead(c.text, c.name);
    EXPECT_EQ(r.err, c.err) << c.text;
    EXPECT_FALSE(r.ok());
  }
  // A format given as text that reads as a number is accepted.
  EXPECT_TRUE(rfRead(R"({"velicora":{"firma":"VELICORA","formato":" 2 "},"app":"velicora","devs":[]})", "").ok());
}

// Files without a header are recognised by their content alone. They have no sum to compare, so
// they are never reported as altered, and their head stays null.
TEST(RfRead, LegacyFiles) {
  const std::string project = writeIndented(sampleBody());
  const ReadResult p = rfRead(project, "vecchio.json");
  ASSERT_TRUE(p.ok()) << p.err;
  EXPECT_TRUE(p.legacy);
  EXPECT_FALSE(p.altered);
  EXPECT_FALSE(p.newer);
  EXPECT_EQ(p.kind, "progetto");
  EXPECT_EQ(p.body, sampleBody());
  EXPECT_TRUE(p.head.is_null());

  const ReadResult c =
      rfRead(R"({"velicoraCablaggio":true,"cab":{"sites":[{"id":4}],"geo":[]},"altro":1})", "");
  ASSERT_TRUE(c.ok()) << c.err;
  EXPECT_TRUE(c.legacy);
  EXPECT_FALSE(c.altered);
  EXPECT_EQ(c.kind, "cablaggio");
  // Only cab survives from an old cabling file; the marker and the unrelated "altro" member are
  // dropped.
  EXPECT_EQ(c.body, parse(R"({"cab":{"sites":[{"id":4}],"geo":[]}})"));
}

TEST(RfRead, NewerVersionAndFormats) {
  Json file = parse(saved());
  file["velicora"]["versione"] = "1.4.0";
  // The version is part of what the sum covers, so the record has to be signed again, or altered
  // would be raised along with newer.
  const ReadResult newer = rfRead(signedFile(file), "rete.velicora");
  ASSERT_TRUE(newer.ok()) << newer.err;
  EXPECT_TRUE(newer.newer);
  EXPECT_FALSE(newer.altered);

  // Parts compare as numbers, so 10 is above 7. Compared as text, "1.3.10" would come before
  // "1.3.7".
  file["velicora"]["versione"] = "1.3.10";
  EXPECT_TRUE(rfRead(signedFile(file), "").newer);
  // A fourth part is ignored, so this counts as the same version.
  file["velicora"]["versione"] = "1.3.7.9";
  EXPECT_FALSE(rfRead(signedFile(file), "").newer);
  file["velicora"].erase("versione");
  EXPECT_FALSE(rfRead(signedFile(file), "").newer);

  // Older format numbers are still accepted. The version was erased above and is still absent
  // here.
  file["velicora"]["formato"] = 1;
  EXPECT_TRUE(rfRead(signedFile(file), "").ok());
  // A correct sum does not help when the format is too new: the file is refused, not opened with a
  // warning.
  file["velicora"]["formato"] = 3;
  file["velicora"]["versione"] = "2.0.0";
  EXPECT_EQ(rfRead(signedFile(file), "").err,
            "Il testo è stato salvato con Velicora 2.0.0, in un formato che questa versione "
            "(1.3.7) non conosce. Aggiorna Velicora.");
}

// The result is the difference of the first parts that differ, not just a sign: 1.3.10 against
// 1.3.7 gives 10 - 7 = 3. Missing or empty parts and parts that do not start with a digit count as
// 0, and text after the digits is ignored, so "7beta" is 7.
TEST(VerCmp, ComparesTheFirstThreePartsAsNumbers) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.3.10", "1.3.7", 3},  {"1.3.7.9", "1.3.7", 0}, {"", "0.0.1", -1},
      {"1.4", "1.3.9", 1},     {"2", "1.99.99", 1},     {"1.3.7beta", "1.3.7", 0},
      {"v2", "0", 0},          {"1..3", "1.0.3", 0},    {"1.3", "1.3.0", 0},
      {"1.3.7", "1.3.7", 0},   {"0.9", "1", -1},        {"01.003.007", "1.3.7", 0},
  };
  for (const auto& [a, b, want] : cases) {
    EXPECT_EQ(verCmp(a, b), want) << a << " vs " << b;
    // Swapping the arguments must flip the sign exactly.
    EXPECT_EQ(verCmp(b, a), -want) << b << " vs " << a;
  }
  // A part too long for an integer type must still compare as large and not wrap round. Only the
  // sign is fixed here.
  EXPECT_GT(verCmp("99999999999999999999999", "1"), 0);
}

// ---- the mark -------------------------------------------------------------

TEST(Mark, NormalisedWhenLoaded) {
  // Anything that is not an object, including null, means there is no mark.
  EXPECT_FALSE(markFrom(Json()).has_value());
  EXPECT_FALSE(markFrom(parse("[1]")).has_value());
  EXPECT_FALSE(markFrom(parse("\"sì\"")).has_value());

  const auto full = markFrom(parse(
      R"({"quando":"2026-12-21T03:09:37.123Z","file":"rete.velicora","versione":"1.3.7","volte":3})"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->quando, kWhen);
  EXPECT_EQ(full->file, "rete.velicora");
  EXPECT_EQ(full->versione, "1.3.7");
  EXPECT_EQ(full->volte, 3);

  // An empty object is still a mark, with empty texts and a count of 1, so a damaged mark does not
  // make the sign disappear.
  const auto empty = markFrom(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->quando, "");
  EXPECT_EQ(empty->volte, 1);

  // Text fields are cut in UTF-16 units, never inside a letter.
  const std::string longName = std::string(119, 'a') + "😀";
  const auto cut = markFrom(Json{{"quando", std::string(40, '9')},
                                 {"file", longName},
                                 {"versione", 1.4},
                                 {"volte", 2.5}});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->quando, std::string(30, '9'));
  EXPECT_EQ(cut->file, std::string(119, 'a'));
  EXPECT_EQ(cut->versione, "1.4");
  EXPECT_EQ(cut->volte, 3);

  // Numbers are rounded with halves going up, then held between 1 and 9999: 2.5 gives 3 and 0
  // gives 1. Values that are not numbers, such as the text "7" or true, give 1.
  const std::pair<Json, int> counts[] = {{0, 1},     {-5, 1},    {1e9, 9999}, {"7", 1},
                                         {3.49, 3},  {9999.4, 9999}, {nullptr, 1}, {true, 1},
                                         {1.5, 2},   {10000, 9999}};
  for (const auto& [v, want] : counts)
    EXPECT_EQ(markFrom(Json{{"volte", v}})->volte, want) << v.dump();
  EXPECT_EQ(markJson(*full), parse(R"({"quando":"2026-12-21T03:09:37.123Z","file":"rete.velicora",)"
                                   R"("versione":"1.3.7","volte":3})"));
}

TEST(Mark, SetWhenAnAlteredFileIsAccepted) {
  const AltMark fresh = rfMark(std::nullopt, kWhen, "rete.velicora", "1.3.7");
  EXPECT_EQ(fresh.quando, kWhen);
  EXPECT_EQ(fresh.file, "rete.velicora");
  EXPECT_EQ(fresh.versione, "1.3.7");
  EXPECT_EQ(fresh.volte, 1);

  // A later acceptance only raises the count. The date, file and version stay those of the first
  // discovery, whatever is passed in.
  const AltMark again = rfMark(fresh, "2027-01-01T00:00:00.000Z", "altro.velicora", "1.3.8");
  EXPECT_EQ(again.quando, kWhen);
  EXPECT_EQ(again.file, "rete.velicora");
  EXPECT_EQ(again.versione, "1.3.7");
  EXPECT_EQ(again.volte, 2);

  AltMark full = fresh;
  full.volte = 9999;
  // The count stops at 9999, the same ceiling markFrom applies on loading.
  EXPECT_EQ(rfMark(full, kWhen, "", "").volte, 9999);
  EXPECT_EQ(rfMark(std::nullopt, kWhen, std::string(130, 'n'), "1.3.7-sperimentale").file.size(), 120u);
}

// An edited file accepted, saved, edited again: the mark rides along, counts,
// and a saved file with the mark is itself unaltered.
TEST(Mark, RidesAlongInLaterSaves) {
  Json file = parse(saved());
  file["devs"][0]["cfg"]["hostname"] = "Modificato";
  ReadResult r = rfRead(writeIndented(file), "rete.velicora");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.altered);
  // On the first acceptance the body has no mark. The null default then makes markFrom return
  // nothing, and rfMark starts a new mark with count 1.
  AltMark mark = rfMark(markFrom(r.body.value("alterato", Json())), "2026-12-22T10:00:00.000Z",
                        "rete.velicora", headVersion(r));
  Json body = r.body;
  // The mark goes into the body before rfMake runs, so the new sum covers it.
  body["alterato"] = markJson(mark);

  const std::string resaved = rfMake("progetto", body, "2026-12-22T10:05:00.000Z");
  r = rfRead(resaved, "rete.velicora");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.altered);
  auto carried = markFrom(r.body["alterato"]);
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->volte, 1);
  EXPECT_EQ(carried->versione, "1.3.7");

  // Taking the mark out by hand makes the file altered, so it comes back.
  Json stripped = parse(resaved);
  stripped.erase("alterato");
  EXPECT_TRUE(rfRead(writeIndented(stripped), "rete.velicora").altered);

  Json edited = parse(resaved);
  edited["nextId"] = 6;
  r = rfRead(writeIndented(edited), "copia.velicora");
  ASSERT_TRUE(r.altered);
  // The mark read from the body is passed back in, so the count goes to 2 while the first date and
  // file name stay, although the file is now called copia.velicora.
  mark = rfMark(markFrom(r.body["alterato"]), "2027-01-01T00:00:00.000Z", "copia.velicora",
                headVersion(r));
  EXPECT_EQ(mark.volte, 2);
  EXPECT_EQ(mark.quando, "2026-12-22T10:00:00.000Z");
  EXPECT_EQ(mark.file, "rete.velicora");
}

// ---- opening ----------------------------------------------------------------

TEST(Open, DialogTexts) {
  const AltDialog d = ALTMSG("rete.velicora");
  EXPECT_EQ(d.title, "File modificato fuori da Velicora");
  EXPECT_EQ(d.text,
            "L'impronta di controllo di «rete.velicora» non corrisponde al contenuto: il file è "
            "stato modificato fuori da Velicora, a mano o con un altro programma. Potrebbe "
            "contenere errori, o dati diversi da quelli salvati.");
  EXPECT_EQ(d.note,
            "Puoi aprirlo lo stesso: il progetto porterà con sé il segno «modificato fuori da "
            "Velicora», che resta anche nei salvataggi successivi.");
  EXPECT_EQ(d.cancel, "Annulla");
  EXPECT_EQ(d.confirm, "Apri comunque");
  // The first 43 bytes end just before "corrisponde". This part is plain ASCII, so bytes and
  // letters agree, and without a name the text says "questo file" with no quotation marks.
  EXPECT_EQ(ALTMSG("").text.substr(0, 43), "L'impronta di controllo di questo file non ");
}

// A .velicora name is kept with its own spelling, and .json is replaced whatever its case. Only
// the last extension counts, and a cabling file never supplies a project name.
TEST(Open, RemembersProjectFileNames) {
  ReadResult project;
  project.kind = "progetto";
  ReadResult cabling;
  cabling.kind = "cablaggio";
  const std::tuple<const ReadResult*, const char*, std::optional<std::string>> cases[] = {
      {&project, "rete.velicora", "rete.velicora"},
      {&project, "Rete.VELICORA", "Rete.VELICORA"},
      {&project, "vecchia.JSON", "vecchia.velicora"},
      {&project, "vecchia.json.txt", std::nullopt},
      {&project, "", std::nullopt},
      {&cabling, "piano.velicora", std::nullopt},
  };
  for (const auto& [r, name, want] : cases) EXPECT_EQ(rfFileName(*r, name), want) << name;
}

TEST(Open, Notices) {
  ReadResult plain;
  plain.kind = "progetto";
  ReadResult cab = plain;
  cab.kind = "cablaggio";
  ReadResult legacy = plain;
  legacy.legacy = true;
  ReadResult newer = plain;
  newer.newer = true;
  // The nested braces build an object with one member, the version that the notice quotes.
  newer.head = {{"versione", "1.4.0"}};
  const AltMark mark{kWhen, "rete.velicora", "1.3.7", 1};
  const AltMark noFile{kWhen, "", "1.3.7", 2};
  // A time that cannot be parsed is shown as it stands in place of the date. An empty file name,
  // as in noFile, leaves out the "nel file" part.
  const AltMark badTime{"ieri sera", "x.velicora", "", 1};

  const std::string markText =
      " · contiene modifiche fatte fuori da Velicora (scoperte il 21 dicembre 2026 alle ore "
      "04:09, nel file rete.velicora): il segno resta anche nei salvataggi successivi";
  // The error flag is set for a newer file or a marked one. A legacy file only gets an
  // explanation, so its flag stays false.
  const struct {
    const ReadResult* r;
    const char* name;
    std::optional<AltMark> mark;
    std::string text;
    bool error;
  } cases[] = {
      {&plain, "rete.velicora", std::nullopt, "Progetto aperto: rete.velicora", false},
      {&plain, "", std::nullopt, "Progetto aperto", false},
      {&cab, "piano.velicora", std::nullopt, "Piantine e cablaggio aperti: piano.velicora", false},
      {&legacy, "vecchia.json", std::nullopt,
       "Progetto aperto: vecchia.json · file di una versione precedente, senza firma né "
       "impronta: salvandolo diventa un file .velicora",
       false},
      {&newer, "", std::nullopt,
       "Progetto aperto · salvato con Velicora 1.4.0, più recente di questa (1.3.7): qualche "
       "parte nuova potrebbe non comparire",
       true},
      {&plain, "rete.velicora", mark, "Progetto aperto: rete.velicora" + markText, true},
      {&plain, "", noFile,
       "Progetto aperto · contiene modifiche fatte fuori da Velicora (scoperte il 21 dicembre "
       "2026 alle ore 04:09): il segno resta anche nei salvataggi successivi",
       true},
      {&plain, "", badTime,
       "Progetto aperto · contiene modifiche fatte fuori da Velicora (scoperte il ieri sera, nel "
       "file x.velicora): il segno resta anche nei salvataggi successivi",
       true},
  };
  for (const auto& c : cases) {
    // The offset is in minutes east of UTC and is given explicitly, so the result does not depend
    // on the machine's time zone.
    const OpenNotice n = rfNotice(*c.r, c.name, c.mark, 60);
    EXPECT_EQ(n.text, c.text);
    EXPECT_EQ(n.error, c.error) << c.text;
  }
  ReadResult both = newer;
  both.legacy = false;
  // When both apply, the newer-version part comes before the mark.
  EXPECT_EQ(rfNotice(both, "a", mark, 60).text,
            "Progetto aperto: a · salvato con Velicora 1.4.0, più recente di questa (1.3.7): "
            "qualche parte nuova potrebbe non comparire" + markText);
}

TEST(Open, IsoTimesAndTheItalianLongDate) {
  // The second field is the local offset in minutes, used only when the text has a time but no
  // offset of its own: 05:09 at 120 is 03:09 UTC. Hour 24 is valid only as 24:00 and means
  // midnight of the next day, so 29 February 2024 at 24:00 is 1 March.
  const std::tuple<const char*, int, std::optional<double>> cases[] = {
      {"2026-12-21T03:09:37.123Z", 0, 1797822577123.0},
      {"2026-12-21T03:09:37.123456Z", 0, 1797822577123.0},
      {"2026-12-21", 120, 1797811200000.0},  // a date alone is UTC
      {"2026-12-21T03:09+02:00", 0, 1797815340000.0},
      {"2026-12-21T05:09", 120, 1797822540000.0},  // no offset: local time
      {"+020000-01-01T00:00:00Z", 0, 568971820800000.0},
      {"-000001-01-01T00:00:00Z", 0, -62198755200000.0},
      {"1970-01-01T00:00:00.5Z", 0, 500.0},
      {"2024-02-29T24:00Z", 0, 1709251200000.0},
      {"2026-13-01", 0, std::nullopt},
      {"2026-02-29", 0, std::nullopt},
      {"2026-12-21T25:00Z", 0, std::nullopt},
      {"2026-12-21T24:01Z", 0, std::nullopt},
      {"-000000-01-01T00:00Z", 0, std::nullopt},
      {"2026-12-21T03:09Zx", 0, std::nullopt},
      {"ieri", 0, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const auto& [text, tz, want] : cases) EXPECT_EQ(isoTimeMs(text, tz), want) << text;

  EXPECT_EQ(itLongDate(1797822577123.0, 60), "21 dicembre 2026 alle ore 04:09");
  // Four hours behind UTC, 03:09 falls on the previous day, so the offset must be applied before
  // the date is split into parts.
  EXPECT_EQ(itLongDate(1797822577123.0, -240), "20 dicembre 2026 alle ore 23:09");
  // The day has no leading zero, unlike the hour and minutes.
  EXPECT_EQ(itLongDate(*isoTimeMs("2026-03-05T23:59:00Z", 0), 0), "5 marzo 2026 alle ore 23:59");
  // Times before 1970 are negative: this one is -14182980000 ms. The day has to be rounded down to
  // -165, which leaves 73020 seconds, or 20:17; rounding towards zero would give a wrong day and a
  // negative time.
  EXPECT_EQ(itLongDate(*isoTimeMs("1969-07-20T20:17:00Z", 0), 0), "20 luglio 1969 alle ore 20:17");
}

}  // namespace
}  // namespace velicora::project
