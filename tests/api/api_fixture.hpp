// A test that talks to the core only through the api, as the front ends do.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/api.hpp"

namespace velicora::test {

using Json = velicora::api::Json;

struct ApiFixture : ::testing::Test {
  void SetUp() override { velicora::api::call(Json{{"op", "reset"}}); }
  // The answer of a request that must succeed.
  Json ok(Json req) {
    Json r = velicora::api::call(req);
    EXPECT_EQ(r["ok"], true) << req.dump() << " -> " << r.dump();
    return r;
  }
  // The message of a request that must be refused.
  std::string err(Json req) {
    Json r = velicora::api::call(req);
    EXPECT_EQ(r["ok"], false) << req.dump() << " -> " << r.dump();
    return r.value("error", "");
  }
  int add(const char* type) { return ok({{"op", "addDevice"}, {"type", type}, {"x", 0}, {"y", 0}})["id"]; }
};

}  // namespace velicora::test
