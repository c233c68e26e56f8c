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

// What an operation does to the project: undo attributes the changes an
// edit makes to the user, and those made while simulated time runs to the
// simulation. An op whose effect depends on its arguments is an edit: an
// edit that changed nothing raises no change.
enum class Fx {
  none,     // reads, or changes only what is not saved (views, terminals, jobs)
  edit,     // may change the project: the user's doing
  sim,      // runs the simulation or starts something in it: its changes are not the user's
  replace,  // puts another project on the table
  history,  // undo and redo themselves
};

// One row of the table: every part must be given. `args` and `answer` are
// type texts (api/meta.hpp): the request's fields beside "op", and the
// answer's beside "ok".
struct Op {
  const char* name;
  Handler fn;
  Fx fx;
  const char* args;
  const char* answer;
  constexpr Op(const char* name, Handler fn, Fx fx, const char* args, const char* answer)
      : name(name), fn(fn), fx(fx), args(args), answer(answer) {}
};

// Runs one request. Never throws; a failure is an error answer.
Json call(const Json& req);
// Parses one line of JSON, runs it, and returns the answer as one line.
std::string callLine(std::string_view line);
// Every operation, in table order.
const std::vector<Op>& ops();
// The operation of that name, or nullptr.
const Op* opNamed(std::string_view name);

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
