// What every operation takes, answers and does to the project, written as
// short type texts in the operation table:
//   "{id: int, name?: str}"   an object; `?` marks a key that may be absent
//   "int num str bool null any"  ("any": JSON whose shape is not promised)
//   "T[]"  a list, "[A, B]" a fixed pair, "{*: T}" any other keys as T,
//   "A|B" either, "'tav'|'rk'" texts, "Frame" a shape named in shapes.cpp,
//   "{...Device, form: any}" the fields of a named object shape and more.
// The texts are parsed once; answers are checked against them by the tests
// and they become the page's TypeScript types (`describe`).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velicora::api {

struct Field;

struct Ty {
  enum Kind { Int, Num, Str, Bool, Null, Any, Lit, Obj, List, Tuple, Alt, Ref } k = Any;
  std::string name;          // the text of a Lit, the shape of a Ref
  std::vector<Field> fields; // Obj
  std::vector<Ty> items;     // List, and Obj with "*": one; Tuple, Alt: each
  std::vector<std::string> spreads;  // Obj: "...Name", the fields of that shape too
};

struct Field {
  std::string key;
  bool opt = false;
  Ty ty;
};

// Throws std::invalid_argument naming the place of the fault.
Ty parseTy(std::string_view text);

// The named shapes: their texts (api/shapes.cpp), and parsed.
struct ShapeText {
  const char* name;
  const char* text;
};
const std::vector<ShapeText>& shapeTexts();
const std::map<std::string, Ty, std::less<>>& shapes();

// What is wrong with `v` as a `t`, one line per fault, each naming its path.
std::vector<std::string> checkTy(const Ty& t, const nlohmann::ordered_json& v, const std::string& path);

// The type as JSON for the generator of the page's types.
nlohmann::ordered_json tyJson(const Ty& t);

}  // namespace velicora::api
