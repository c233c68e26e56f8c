// The op table's metadata is true: every answer has the declared shape, and
// the argument readers refuse what the declared types refuse.
#include <gtest/gtest.h>

#include <set>

#include "api/api.hpp"
#include "api/meta.hpp"
#include "base/jsontext.hpp"
#include "op_samples.hpp"

namespace velicora::api {
namespace {

using test::opSamples;

// A failed parse only marks the test as failed, since EXPECT does not stop it, and whatever value
// the reader left is still returned. The text is printed so that the bad sample can be found.
Json parsed(const char* text) {
  auto r = base::readJson(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.value;
}

// Collects the shape names a type leans on, walking down through fields and list or alternative
// items. Spreads are names too: "{...Pos, k: str}" adds Pos although no field has that type. A
// name used twice is added twice, which does no harm to the lookup that follows.
void refs(const Ty& t, std::vector<std::string>& out) {
  if (t.k == Ty::Ref) out.push_back(t.name);
  out.insert(out.end(), t.spreads.begin(), t.spreads.end());
  for (auto& f : t.fields) refs(f.ty, out);
  for (auto& i : t.items) refs(i, out);
}

TEST(OpMeta, EveryRowParsesAndNamesKnownShapes) {
  std::set<std::string> names;
  for (auto& op : ops()) {
    SCOPED_TRACE(op.name);
    EXPECT_TRUE(names.insert(op.name).second) << "given twice";
    Ty args, answer;
    // ASSERT and not EXPECT: the checks below read the parsed types, so a row that does not parse
    // ends the whole test and the rows after it are not looked at.
    ASSERT_NO_THROW(args = parseTy(op.args)) << op.args;
    ASSERT_NO_THROW(answer = parseTy(op.answer)) << op.answer;
    EXPECT_EQ(args.k, Ty::Obj) << "the request is an object";
    EXPECT_TRUE(answer.k == Ty::Obj || answer.k == Ty::Ref) << "the answer is an object";
    // The key "op" picks the operation in a request and "ok" carries the outcome in an answer.
    // Both travel beside the declared fields, so a field with either name would collide with them.
    for (auto& f : args.fields) EXPECT_NE(f.key, "op");
    for (auto& f : answer.fields) EXPECT_NE(f.key, "ok");
    std::vector<std::string> named;
    refs(args, named);
    refs(answer, named);
    for (auto& n : named) EXPECT_TRUE(shapes().count(n)) << "no shape named " << n;
  }
  // Shapes are parsed on their own as well, so a broken one is found even when no op refers to it.
  for (auto& s : shapeTexts()) EXPECT_NO_THROW(parseTy(s.text)) << s.name;
  // everyRequest() looks samples up from the op's side, so a sample with a misspelt op would be
  // dropped there in silence. Here it fails.
  for (auto& s : test::opSamples()) EXPECT_NE(opNamed(s.op), nullptr) << "a sample of no op: " << s.op;
}

TEST(OpMeta, TypeTextsRefuseWhatTheyDoNotSay) {
  struct Case {
    const char* ty;
    const char* value;
    // The full list expected, in order; an empty list means the value fits. With "{...Pos, k:
    // str}" and the keys x, k and z, the spread demands y, so the faults are "a.y: missing" and
    // then "a.z: not declared".
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {"{id: int, name?: str}", R"({"id":3})", {}},
      {"{id: int, name?: str}", R"({"id":3.5,"name":"a"})", {"a.id: int expected, found number"}},
      {"{id: int, name?: str}", R"({"name":1})", {"a.id: missing", "a.name: str expected, found number"}},
      {"{id: int}", R"({"id":1,"x":2})", {"a.x: not declared"}},
      {"{id: int, *: bool}", R"({"id":1,"x":true,"y":0})", {"a.y: bool expected, found number"}},
      {"{...Pos, k: str}", R"({"id":1,"x":0,"k":"a","z":1})", {"a.y: missing", "a.z: not declared"}},
      {"int[]", R"([1,2,"3"])", {"a[2]: int expected, found text"}},
      {"[str, num]", R"(["a",1])", {}},
      {"[str, num]", R"(["a"])", {"a: list of 2 expected, found list"}},
      {"'tav'|'rk'", R"("rk")", {}},
      {"'tav'|'rk'", R"("cb")", {R"(a: 'tav' expected, found "cb")"}},
      {"num|null", "null", {}},
      {"{x: num}|null", R"({"x":"1"})", {"a.x: num expected, found text"}},
      {"any", R"({"x":[1,{}]})", {}},
  };
  // The last argument is the root of the path in the fault texts, so the third item of a list is
  // reported as "a[2]". When no literal of an alternative matches, the fault quotes the first one:
  // "cb" against 'tav'|'rk' says 'tav' expected.
  for (auto& c : cases) EXPECT_EQ(checkTy(parseTy(c.ty), parsed(c.value), "a"), c.faults) << c.ty << " " << c.value;
  // In turn: no colon, an open brace, an open bracket, a key given twice, an unknown word, a
  // literal standing alone. The exception must be std::invalid_argument; another type fails the
  // test too.
  for (const char* bad : {"{id int}", "{id: int", "Int[", "{a: int, a: str}", "integer", "'open"})
    EXPECT_THROW(parseTy(bad), std::invalid_argument) << bad;
}

// A request from the required arguments alone.
Json madeUp(const Ty& args) {
  // Optional fields are left out, so the request is the smallest one the declared types allow,
  // with a fixed value for each kind. It serves the ops that have no sample.
  Json req = Json::object();
  for (auto& f : args.fields) {
    if (f.opt) continue;
    switch (f.ty.k) {
      // In the example network 1 is also the id of a device that can ping, as the job test relies
      // on, so an op that wants a device finds one.
      case Ty::Int: req[f.key] = 1; break;
      case Ty::Num: req[f.key] = 0; break;
      case Ty::Bool: req[f.key] = false; break;
      case Ty::List: req[f.key] = Json::array(); break;
      case Ty::Lit: req[f.key] = f.ty.name; break;
      // An alternative is filled from its first item: 'tav'|'rk' gives "tav". When the first item
      // is no literal the field becomes null, which suits a type such as num|null.
      case Ty::Alt: req[f.key] = f.ty.items[0].k == Ty::Lit ? Json(f.ty.items[0].name) : Json(); break;
      case Ty::Obj: req[f.key] = Json::object(); break;
      default: req[f.key] = ""; break;
    }
  }
  return req;
}

// One request to try: the row it belongs to, which is pointed at and not owned, the arguments
// without "op", and the calls to make beforehand.
struct Asked {
  const Op* op;
  Json req, setup;
};

// Gives one entry per sample, so an op with three samples is asked three times. An op without a
// sample still gets one entry, made up from its types and with no setup, so a new row in the table
// is tested from the start.
std::vector<Asked> everyRequest() {
  std::vector<Asked> out;
  for (auto& op : ops()) {
    bool any = false;
    for (auto& s : opSamples())
      if (std::string_view(s.op) == op.name) {
        any = true;
        out.push_back({&op, parsed(s.req), parsed(s.setup)});
      }
    if (!any) out.push_back({&op, madeUp(parseTy(op.args)), Json::array()});
  }
  return out;
}

// The example network after a while, so that tables, logs and captures have
// rows; then the sample's setup. Returns the last setup answer.
Json ready(const Json& setup) {
  call(Json{{"op", "example"}});
  // The answers of these opening calls are not checked; only the setup steps below must succeed.
  // The ping has to come before the advance, because its packets move as the simulated time
  // passes.
  call(Json{{"op", "ping"}, {"id", 1}, {"dst", "192.168.20.11"}, {"count", 1}});
  call(Json{{"op", "advance"}, {"ms", 5000}});
  // Stays an empty object when there is no setup, so a sample that refers to the last answer needs
  // at least one setup step.
  Json last = Json::object();
  for (auto& step : setup) {
    last = call(step);
    EXPECT_EQ(last["ok"], true) << step.dump() << " -> " << last.dump();
  }
  return last;
}

// Sends one request after filling in what is known only at run time. A text value starting with
// "$/" is a pointer into the last setup answer: "$/job" becomes the value at "/job". Only
// top-level arguments are replaced, and a path that is not there throws. The request is taken by
// value, so the sample itself keeps its placeholders for the next use.
Json ask(const Asked& a, Json req, const Json& last) {
  for (auto& [k, v] : req.items())
    if (v.is_string() && v.get<std::string>().starts_with("$/"))
      v = last.at(Json::json_pointer(v.get<std::string>().substr(1)));
  req["op"] = a.op->name;
  return call(req);
}

TEST(OpMeta, EveryAnswerHasItsDeclaredShape) {
  for (auto& a : everyRequest()) {
    SCOPED_TRACE(std::string(a.op->name) + " " + a.req.dump());
    // What a sample sends, the op reads: its metadata must name it.
    Ty args = parseTy(a.op->args);
    // Only the keys are compared here. The values are all null, so type faults are bound to
    // appear, and the filter below keeps just the "not declared" ones. Placeholders can therefore
    // be checked before they are resolved.
    Json declared = Json::object();
    for (auto& [k, v] : a.req.items()) declared[k] = nullptr;
    for (auto& f : checkTy(args, declared, "request"))
      if (f.ends_with("not declared")) ADD_FAILURE() << f;
    Json last = ready(a.setup);
    Json ans = ask(a, a.req, last);
    if (ans["ok"] != true) {
      ADD_FAILURE() << "refused: " << ans.dump();
      continue;
    }
    // The outcome flag is not part of the declared shape, and left in place it would be reported
    // as an undeclared field.
    ans.erase("ok");
    auto faults = checkTy(parseTy(a.op->answer), ans, a.op->name);
    for (auto& f : faults) ADD_FAILURE() << f;
  }
}

// A job's result depends on what started it: each kind has its own shape.
TEST(OpMeta, JobResultsHaveTheirShapes) {
  struct Case {
    Json start;
    // The key of the shape in shapes(); at() throws on a name that is not there.
    const char* shape;
  };
  const Case cases[] = {
      {Json{{"op", "ping"}, {"id", 1}, {"dst", "192.168.20.11"}, {"count", 2}}, "PingResult"},
      {Json{{"op", "ping"}, {"id", 1}, {"dst", "10.9.9.9"}, {"count", 1}}, "PingResult"},
      {Json{{"op", "traceroute"}, {"id", 1}, {"dst", "192.168.20.11"}}, "TraceResult"},
      {Json{{"op", "traceroute"}, {"id", 1}, {"dst", "10.9.9.9"}}, "TraceResult"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.start.dump());
    // Each case starts from the example network again, so a job left by the case before does not
    // decide the result.
    ready(Json::array());
    Json started = call(c.start);
    ASSERT_EQ(started["ok"], true) << started.dump();
    // The result is read only once the job is done, so the time must be enough for the slowest
    // case. If it is not, the assertion on "done" stops the test before a half-filled result is
    // checked.
    call(Json{{"op", "advance"}, {"ms", 20000}});
    Json j = call(Json{{"op", "job"}, {"job", started["job"]}});
    ASSERT_EQ(j["done"], true) << j.dump();
    for (auto& f : checkTy(shapes().at(c.shape), j["result"], c.shape)) ADD_FAILURE() << f;
  }
}

// Each declared argument is tried in two ways: a required one is left out, and one of a plain type
// is sent with a wrong value. The refusal must name the field, which ties the reader in the op's
// code to the type text in the table.
TEST(OpMeta, ReadersRefuseWhatTheArgumentTypesRefuse) {
  for (auto& a : everyRequest()) {
    Ty args = parseTy(a.op->args);
    for (auto& f : args.fields) {
      SCOPED_TRACE(std::string(a.op->name) + "." + f.key);
      // Pairs of a JSON text that the type refuses and the end of the sentence expected for it, in
      // the order that the index below picks them: int, num, str, bool.
      const char* wrongs[][2] = {{"1.5", "deve essere un numero intero"},
                                 {"\"1\"", "deve essere un numero"},
                                 {"1", "deve essere un testo"},
                                 {"1", "deve essere true o false"}};
      // Lists, objects, literals, alternatives and named shapes give -1 and get no wrong value, as
      // they have no fixed sentence in the table above.
      int which = f.ty.k == Ty::Int ? 0 : f.ty.k == Ty::Num ? 1 : f.ty.k == Ty::Str ? 2 : f.ty.k == Ty::Bool ? 3 : -1;
      if (!f.opt) {
        // The network is built anew before each attempt, since an op that is wrongly accepted, or
        // the setup itself, may have changed it.
        Json last = ready(a.setup);
        Json req = a.req;
        req.erase(f.key);
        Json ans = ask(a, req, last);
        EXPECT_EQ(ans["ok"], false) << "answered without «" << f.key << "»: " << ans.dump().substr(0, 200);
        EXPECT_NE(ans.value("error", "").find("«" + f.key + "»"), std::string::npos) << ans.dump();
      }
      // A wrong value is tried only where the request already has the field, so the rest of the
      // request is known to be good. Optional fields that no sample sends are passed over.
      if (which < 0 || !a.req.contains(f.key)) continue;
      Json last = ready(a.setup);
      Json req = a.req;
      req[f.key] = parsed(wrongs[which][0]);
      Json ans = ask(a, req, last);
      // The whole sentence is compared. An int field named id gets 1.5 and must answer "il campo
      // «id» deve essere un numero intero".
      EXPECT_EQ(ans.value("error", ""), "il campo «" + f.key + "» " + wrongs[which][1]);
    }
  }
}

}  // namespace
}  // namespace velicora::api
