// The project record: the world written out (`serialize`) and read back
// (`load`), and the opening of a file from any source.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "project/file.hpp"
#include "base/json.hpp"

namespace velicora::project {

using base::Json;

// The ProjectRecord of the current world.
Json serialize();

// Replaces the world by the project in `record`, or returns the message. A
// refused record leaves the current world as it was.
std::optional<std::string> load(const Json& record);

// Why `load` would refuse the record, touching nothing; none when it loads.
std::optional<std::string> loadWhy(const Json& record);

// Parses text (or takes a record) and loads it.
std::optional<std::string> tryLoad(std::string_view text);

// A note of the table as it is written and read back, or none when dropped.
std::optional<Json> normNote(const Json& n);

// The `cab` of a cabling-only file: floor items cut from the project.
Json cablingFileCab(const Json& cab);

// The text of a file of the given kind for the current world.
std::string fileText(std::string_view kind, std::string_view salvato);

struct OpenResult {
  std::string err;   // not opened: the message (empty when opened or pending)
  bool confirm = false;  // altered: ask first, then open again with accept
  AltDialog dialog;
  OpenNotice notice;
  std::optional<std::string> fileName;
  std::string kind;
};

// Reads, (after confirmation) loads, marks and composes the notice. `now`
// is the front end's current time (ISO 8601) and `tzOffsetMin` its offset.
OpenResult rfOpen(std::string_view text, std::string_view name, bool accept, std::string_view now,
                  int tzOffsetMin);

}  // namespace velicora::project
