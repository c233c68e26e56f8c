// The rules of saving that are not browser calls: the proposed name and
// whether a stored table holds work.
#include <gtest/gtest.h>

#include "api/api.hpp"
#include "base/jsontext.hpp"
#include "project/save.hpp"

namespace pj = velicora::project;

namespace {

TEST(RfName, ProposedNames) {
  struct Case {
    const char *name, *want;
  } cases[] = {
      {"Rete:lab?.json", "Rete-lab-.velicora"},
      {"", "velicora-progetto.velicora"},
      {"aula.velicora", "aula.velicora"},
      {"Aula.VELICORA", "Aula.velicora"},
      {"vecchio.JSON", "vecchio.velicora"},
      {"a\\/:*?\"<>|b.json", "a-b.velicora"},
      {"x*y?z", "x-y-z.velicora"},
      {"  spazi  .velicora", "spazi.velicora"},
      {"\xc2\xa0\xe3\x80\x80.json", "velicora-progetto.velicora"},  // NBSP and ideographic space trim too
      {".json", "velicora-progetto.velicora"},
      {"copia.json.velicora", "copia.json.velicora"},
      {"Laboratorio è pronto.velicora", "Laboratorio è pronto.velicora"},
  };
  for (auto& c : cases) EXPECT_EQ(pj::rfName(c.name), c.want) << c.name;
}

TEST(HasWork, WhatCountsAsWork) {
  struct Case {
    const char* text;
    bool work;
  } cases[] = {
      {R"({"app":"velicora","devs":[{"id":1}]})", true},
      {R"({"app":"velicora","devs":[],"notes":[{"id":2}]})", true},
      {R"({"app":"velicora","devs":[],"racks":[{"id":3}]})", true},
      {R"({"app":"velicora","devs":[],"cab":{"sites":[{"id":4}],"geo":[]}})", true},
      {R"({"app":"velicora","devs":[],"notes":[],"racks":[],"cab":{"sites":[],"geo":[]}})", false},
      {R"({"app":"velicora","devs":{},"cab":{"sites":{}}})", false},
      {R"({"app":"altro","devs":[{"id":1}]})", false},
      {R"([{"app":"velicora","devs":[{"id":1}]}])", false},
  };
  for (auto& c : cases) {
    auto r = velicora::base::readJson(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(pj::hasWork(r.value), c.work) << c.text;
  }
}

// Earlier work still under the main key is never overwritten by an empty
// table, and is moved aside by the first table with work.
TEST(AutoSave, EarlierWorkIsKept) {
  using velicora::api::call;
  using Json = velicora::api::Json;
  struct Case {
    const char* prev;  // nullptr: no earlier work
    bool work, write, move;
  } cases[] = {
      {"KEY", false, false, false},
      {"KEY", true, true, true},
      {"KEYP", false, true, false},
      {"KEYP", true, true, false},
      {nullptr, false, true, false},
      {nullptr, true, true, false},
  };
  for (auto& c : cases) {
    call(Json{{"op", "reset"}});
    if (c.work) call(Json{{"op", "addDevice"}, {"type", "pc"}, {"x", 0}, {"y", 0}});
    Json req{{"op", "autoText"}};
    if (c.prev) req["prev"] = c.prev;
    Json a = call(req);
    EXPECT_EQ(a["write"], c.write) << (c.prev ? c.prev : "-") << " " << c.work;
    EXPECT_EQ(a["move"], c.move) << (c.prev ? c.prev : "-") << " " << c.work;
    EXPECT_EQ(a["work"], c.work);
    EXPECT_EQ(velicora::base::readJson(a["text"].get<std::string>()).value["devs"].size(), c.work ? 1u : 0u);
  }
}

}  // namespace
