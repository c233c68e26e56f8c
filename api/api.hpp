// The one door into the core: named operations taking and returning JSON.
// {"op":"connect",...} -> {"ok":true,...} or {"ok":false,"error":"..."}.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velicora::api {

using Json = nlohmann::ordered_json;

// A refusal with the Italian message the caller shows.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Handler = Json (*)(const Json& req);
struct Op {
  const char* name;
  Handler fn;
};

// Runs one request. Never throws; a failure is an error answer.
Json call(const Json& req);
// Parses one line of JSON, runs it, and returns the answer as one line.
std::string callLine(std::string_view line);
// Every operation, in table order.
const std::vector<Op>& ops();

// Argument readers: each refuses with an Italian message naming the field.
int argInt(const Json& req, const char* key);
std::optional<int> optInt(const Json& req, const char* key);
double argNum(const Json& req, const char* key);
std::optional<double> optNum(const Json& req, const char* key);
std::string argStr(const Json& req, const char* key);
std::optional<std::string> optStr(const Json& req, const char* key);
bool argBool(const Json& req, const char* key);
std::optional<bool> optBool(const Json& req, const char* key);

}  // namespace velicora::api
