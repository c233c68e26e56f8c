#pragma once
// The .velicora file: header, integrity value, reading and writing, the
// altered-file mark and the texts shown when a file is opened.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace velicora::project {

using base::Json;

struct RFileInfo {
  std::string_view ext;
  std::string_view firma;
  int formato;  // the current format number
  std::string_view mime;
  std::string_view tipo;  // description in the system save dialog
};
inline constexpr RFileInfo RFILE{".velicora", "VELICORA", 2, "application/x-velicora",
                                 "Progetto di Velicora"};

struct AboutInfo {
  std::string_view ver;  // written into files and compared on reading
};
inline constexpr AboutInfo ABOUT{"1.3.7"};

// "hmac-sha256:" and the HMAC of canon(v) under RFKEY.
std::string rfSum(const Json& v);

// The text of a file of kind "progetto" or "cablaggio" holding the members of
// `body`. `salvato` is the save time (ISO 8601, UTC, milliseconds) given by
// the front end.
std::string rfMake(std::string_view kind, const Json& body, std::string_view salvato);

struct ReadResult {
  std::string err;    // set when the file is refused; nothing else is then
  std::string kind;   // "progetto" or "cablaggio"
  Json body;          // the content without the header
  Json head;          // the header; null for legacy files
  bool altered = false;
  bool newer = false;
  bool legacy = false;
  bool ok() const { return err.empty(); }
};

// Checks a file's text. `name` is the file name, empty for pasted text.
ReadResult rfRead(std::string_view text, std::string_view name);

// Compares versions part by part as numbers (first three parts); the sign
// tells which is newer.
std::int64_t verCmp(std::string_view a, std::string_view b);

// A value as the page would put it into a text: strings as they are,
// numbers through jsNum, booleans as words, anything else empty.
std::string valueText(const Json& v);

// The header's version as text ("" when it has none).
std::string headVersion(const ReadResult& r);

// ---- the altered-file mark (`alterato`) -----------------------------------

struct AltMark {
  std::string quando;    // ISO time of the first detection, up to 30 units
  std::string file;      // file name at that time, up to 120
  std::string versione;  // version in that file's header, up to 12
  int volte = 1;         // how many altered files were accepted, 1..9999
};

// The mark as a project carries it, normalised; none unless a record.
std::optional<AltMark> markFrom(const Json& alterato);
Json markJson(const AltMark& m);

// The mark after another altered file was accepted: an existing mark keeps
// its origin and counts one more; else a new one from now, the file's name
// and its header's version.
AltMark rfMark(const std::optional<AltMark>& existing, std::string_view now,
               std::string_view name, std::string_view headerVersion);

// ---- opening: dialog, file name, notice ------------------------------------

struct AltDialog {
  std::string title;
  std::string text;     // first paragraph
  std::string note;     // second paragraph
  std::string cancel;   // closes; the open ends with "annullato"
  std::string confirm;  // opens the file all the same
};
// The confirmation asked before opening an altered file.
AltDialog ALTMSG(std::string_view name);

// The name "Salva" proposes after opening: project files named *.velicora or
// *.json (any case), with ".json" turned into ".velicora".
std::optional<std::string> rfFileName(const ReadResult& r, std::string_view name);

struct OpenNotice {
  std::string text;
  bool error = false;  // shown as an error notice
};
// The notice after a file was opened. `mark` is the mark the table carries
// after loading; `tzOffsetMin` is the local time's offset east of UTC in
// minutes, given by the front end.
OpenNotice rfNotice(const ReadResult& r, std::string_view name,
                    const std::optional<AltMark>& mark, int tzOffsetMin);

// Milliseconds since 1970 of an ECMAScript date-time text (2026-12-21,
// 2026-12-21T03:09:37.123Z, with an offset, or local with tzOffsetMin); none
// when it is not one.
std::optional<double> isoTimeMs(std::string_view s, int tzOffsetMin);
// "21 dicembre 2026 alle ore 04:09" in local time.
std::string itLongDate(double ms, int tzOffsetMin);

}  // namespace velicora::project
