/*
 * Writes and reads Velicora files, which are JSON objects with a "velicora" header that carries a
 * keyed sum over the rest. rfMake builds the header, adds the body and stores the sum; rfRead
 * checks the header, recomputes the sum and reports a mismatch as a flag instead of refusing the
 * file. The mark functions keep a lasting record of such outside changes, and rfNotice words the
 * result for the user. The date helpers at the top serve isoTimeMs and itLongDate, which turn a
 * mark's stored time into Italian text.
 */
#include "project/file.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/jsonfield.hpp"
#include "project/integrity.hpp"
#include "base/jsontext.hpp"
#include "base/utf16.hpp"

namespace velicora::project {

using namespace velicora::base;

namespace {

bool isString(const Json& o, const char* key, std::string_view want) { return base::textIs(o, key, want); }

// Unlike base::member, a null member is returned: the header tells null from absent.
const Json* member(const Json& o, const char* key) {
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

bool isProject(const Json& o) {
  const Json* devs = member(o, "devs");
  return isString(o, "app", "velicora") && devs && devs->is_array();
}

// The format number as a number: a JSON number or a text that is one.
double formatNumber(const Json* v) {
  // NAN stands for "no usable number"; rfRead's test for at least 1 is false for it, so the header
  // is refused there.
  if (!v) return NAN;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) {
    std::string_view s = v->get_ref<const std::string&>();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return NAN;
    // The text must be a whole JSON number: "2" gives 2, while "2a" gives NAN.
    const JsonRead r = readJson(s);
    if (r.ok() && r.value.is_number()) return r.value.get<double>();
  }
  return NAN;
}

std::int64_t versionPart(std::string_view part) {
  std::int64_t v = 0;
  for (char c : part) {
    // Stops at the first character that is not a digit, so "3-beta" counts as 3 and "beta" as 0.
    if (c < '0' || c > '9') break;
    // Once v reaches 10^15 further digits are dropped, which keeps it below 10^16 and clear of
    // int64 overflow.
    if (v < 1'000'000'000'000'000) v = v * 10 + (c - '0');  // large enough to compare
  }
  return v;
}

std::array<std::int64_t, 3> versionParts(std::string_view v) {
  if (v.empty()) v = "0";
  std::array<std::int64_t, 3> parts{};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::size_t dot = v.find('.');
    parts[k] = versionPart(v.substr(0, dot));
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return parts;
}

std::string quoted(std::string_view name) { return "«" + std::string(name) + "»"; }

// ---- dates ----------------------------------------------------------------

constexpr double kDayMs = 86'400'000;

// Days from 1970-01-01 in the Gregorian calendar, negative before it. The year is counted from
// March, so the leap day falls at its end and month lengths follow one formula. For 1970-01-01, y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero; the shift by 399 makes it round down for negative years, so
  // yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t y;
  int m, d;
};

// The inverse of daysFromCivil, using the same March-based year.
Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days so the last day of a cycle does not spill into a year 400.
  // Day 11016 has doe 146096, giving 145999 / 365 = 399, and comes out as 29 February 2000.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {era * 400 + yoe + (m <= 2), m, d};
}

// The month must already be within 1 to 12, since it indexes the table; isoTimeMs tests that first
// in the same condition. 1900 has 28 days in February, 2000 has 29.
int daysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// A cursor over the text for isoTimeMs. A failed take or num leaves the position where it was, so
// another form can be tried, though num may already have changed its output.
class IsoScan {
 public:
  explicit IsoScan(std::string_view s) : s_(s) {}
  bool done() const { return p_ >= s_.size(); }
  bool take(char c) {
    if (done() || s_[p_] != c) return false;
    ++p_;
    return true;
  }
  bool num(int digits, std::int64_t& out) {
    if (p_ + digits > s_.size()) return false;
    out = 0;
    for (int k = 0; k < digits; ++k) {
      const char c = s_[p_ + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    p_ += digits;
    return true;
  }
  // One or more digits of a fraction of a second, as milliseconds.
  bool fraction(std::int64_t& ms) {
    ms = 0;
    int n = 0;
    while (!done() && s_[p_] >= '0' && s_[p_] <= '9') {
      // Digits past the third are consumed but cut off, not rounded: "1239" gives 123. The loop
      // below pads short fractions, so "5" gives 500.
      if (n < 3) ms = ms * 10 + (s_[p_] - '0');
      ++n;
      ++p_;
    }
    for (int k = n; k < 3; ++k) ms *= 10;
    return n > 0;
  }

 private:
  std::string_view s_;
  std::size_t p_ = 0;
};

constexpr std::string_view kMonths[] = {"gennaio", "febbraio", "marzo",     "aprile",
                                        "maggio",  "giugno",   "luglio",    "agosto",
                                        "settembre", "ottobre", "novembre", "dicembre"};

}  // namespace

// ---- sum, writing, reading --------------------------------------------------

std::string rfSum(const Json& v) {
  // canon never leaves a lone surrogate unescaped, so its text is plain UTF-8.
  return "hmac-sha256:" + hmacSha256Hex(rfKey(), canon(v));
}

// Member order matters little here, but step order does: the sum comes last, over a file that has
// every other member and no sum yet.
std::string rfMake(std::string_view kind, const Json& body, std::string_view salvato) {
  Json head = Json::object();
  head["firma"] = std::string(RFILE.firma);
  head["formato"] = RFILE.formato;
  head["versione"] = std::string(ABOUT.ver);
  head["contenuto"] = std::string(kind);
  head["salvato"] = std::string(salvato);
  Json file = Json::object();
  file["velicora"] = std::move(head);
  if (body.is_object())
    for (const auto& [k, v] : body.items())
      if (k != "velicora") file[k] = v;  // the header is never overwritten

  // Once through JSON text and back, so the sum covers exactly what a reader
  // will find (absent members dropped, what JSON cannot hold as null).
  JsonRead plain = readJson(writeCompact(file));
  // If the text cannot be read back, the file as first built is kept and summed.
  if (plain.ok()) file = std::move(plain.value);
  // The right side of an assignment is evaluated first, so rfSum sees the header before "impronta"
  // exists in it. rfRead removes that member before it recomputes the sum; both sides must cover
  // the same content.
  file["velicora"]["impronta"] = rfSum(file);
  return writeIndented(file);
}

ReadResult rfRead(std::string_view text, std::string_view name) {
  const std::string nm = name.empty() ? "Il testo" : quoted(name);
  const auto fail = [](std::string msg) {
    ReadResult r;
    r.err = std::move(msg);
    return r;
  };

  // Drops a UTF-8 byte order mark, which some editors put before the text, so it does not reach
  // the JSON reader.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  JsonRead parsed = readJson(text);
  if (!parsed.ok()) return fail(nm + " non è un file di Velicora: il contenuto non è leggibile.");
  Json file = std::move(parsed.value);
  if (!file.is_object()) return fail(nm + " non è un file di Velicora.");

  const auto headIt = file.find("velicora");
  // Without a header, two older shapes are accepted: a whole project, or a flagged wiring file
  // from which just "cab" is kept. Both return here, so no sum is checked for them.
  if (headIt == file.end()) {
    ReadResult r;
    r.legacy = true;
    if (isProject(file)) {
      r.kind = "progetto";
      r.body = std::move(file);
      return r;
    }
    const Json* flag = member(file, "velicoraCablaggio");
    const Json* cab = member(file, "cab");
    if (flag && flag->is_boolean() && flag->get<bool>() && cab && cab->is_object()) {
      r.kind = "cablaggio";
      r.body = Json::object();
      r.body["cab"] = std::move(file["cab"]);
      return r;
    }
    return fail(nm + " non è un file di Velicora: manca la firma iniziale.");
  }

  // A reference into file, not a copy: erasing "impronta" through it changes what gets summed, and
  // it must not be used once "velicora" is erased.
  Json& head = *headIt;
  if (!head.is_object() || !isString(head, "firma", RFILE.firma))
    return fail(nm + " non è un file di Velicora: la firma iniziale non è quella giusta.");
  const double formato = formatNumber(member(head, "formato"));
  // Written as a negation so that NAN is refused too; formato < 1 would let it through.
  if (!(formato >= 1)) return fail(nm + ": l'intestazione non dice in che formato è scritto.");
  const Json* versione = member(head, "versione");
  const std::string ver = versione ? valueText(*versione) : "";
  // Tested before the body, so a file in a later format gets the advice to update and not a
  // message about missing content.
  if (formato > RFILE.formato)
    return fail(fmt::format(
        "{} è stato salvato con Velicora {}, in un formato che questa versione ({}) non conosce. "
        "Aggiorna Velicora.",
        nm, ver.empty() ? "più recente" : ver, ABOUT.ver));

  ReadResult r;
  // Any other or missing "contenuto" is treated as a project and must then pass isProject.
  r.kind = isString(head, "contenuto", "cablaggio") ? "cablaggio" : "progetto";
  if (r.kind == "progetto" && !isProject(file))
    return fail(nm + ": la firma c'è, ma il progetto dentro è incompleto.");
  if (r.kind == "cablaggio") {
    const Json* cab = member(file, "cab");
    if (!cab || !cab->is_object())
      return fail(nm + ": la firma c'è, ma mancano piantine e cablaggio.");
  }

  // The sum covers the whole file record but its own value.
  r.head = head;
  // Looked up in the copy in r.head, which still holds the sum after the erase below.
  const Json* impronta = member(r.head, "impronta");
  head.erase("impronta");
  // A missing sum or one that is not text counts as altered, just like a wrong one. The read still
  // succeeds, leaving the decision to the caller.
  r.altered = !(impronta && impronta->is_string() &&
                impronta->get_ref<const std::string&>() == rfSum(file));
  // An absent version compares as 0.0.0, so it does not count as newer unless ABOUT.ver itself
  // were lower than that.
  r.newer = verCmp(ver, ABOUT.ver) > 0;

  file.erase("velicora");
  r.body = std::move(file);
  return r;
}

// Only the sign of the result has meaning. Parts compare as numbers, so 2.10 is above 2.9, and
// "2.4" equals "2.4.0".
std::int64_t verCmp(std::string_view a, std::string_view b) {
  const auto pa = versionParts(a), pb = versionParts(b);
  for (std::size_t k = 0; k < pa.size(); ++k)
    if (pa[k] != pb[k]) return pa[k] - pb[k];
  return 0;
}

// Null, arrays and objects give an empty text, which callers treat like an absent value.
std::string valueText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) {
    const double d = v.get<double>();
    return jsNum(d);
  }
  return {};
}

std::string headVersion(const ReadResult& r) {
  if (!r.head.is_object()) return {};
  const Json* v = member(r.head, "versione");
  return v ? valueText(*v) : "";
}

// ---- the mark ---------------------------------------------------------------

std::optional<AltMark> markFrom(const Json& a) {
  // Anything but an object means no mark. Within an object, bad fields do not cancel the mark:
  // texts fall back to empty and are cut to the same limits that rfMark uses.
  if (!a.is_object()) return std::nullopt;
  const auto text = [&](const char* key, std::size_t max) {
    const Json* v = member(a, key);
    return u16cut(v ? valueText(*v) : "", max);
  };
  AltMark m;
  m.quando = text("quando", 30);
  m.file = text("file", 120);
  m.versione = text("versione", 12);
  const Json* volte = member(a, "volte");
  if (volte && volte->is_number()) {
    const double x = volte->get<double>();
    const double rounded = std::floor(x) + (x - std::floor(x) >= 0.5 ? 1 : 0);  // half up
    // Clamped before the cast, so a huge number in the file cannot overflow int. 2.5 becomes 3,
    // 0.4 becomes 1 and 20000 becomes 9999.
    m.volte = static_cast<int>(std::clamp(rounded, 1.0, 9999.0));
  }
  return m;
}

// Uses the same keys that markFrom reads; change them in both places.
Json markJson(const AltMark& m) {
  Json j = Json::object();
  j["quando"] = m.quando;
  j["file"] = m.file;
  j["versione"] = m.versione;
  j["volte"] = m.volte;
  return j;
}

AltMark rfMark(const std::optional<AltMark>& existing, std::string_view now,
               std::string_view name, std::string_view headerVersion) {
  // A mark already present keeps its first date, file and version; only the count rises, up to
  // 9999, and the other arguments are ignored.
  if (existing) {
    AltMark m = *existing;
    m.volte = std::min(m.volte + 1, 9999);
    return m;
  }
  AltMark m;
  m.quando = u16cut(now, 30);
  m.file = u16cut(name, 120);
  m.versione = u16cut(headerVersion, 12);
  m.volte = 1;
  return m;
}

// ---- opening ------------------------------------------------------------------

AltDialog ALTMSG(std::string_view name) {
  const std::string chi = name.empty() ? "questo file" : quoted(name);
  // The texts fill AltDialog by position, so their order must match its fields.
  return {
      "File modificato fuori da Velicora",
      "L'impronta di controllo di " + chi +
          " non corrisponde al contenuto: il file è stato modificato fuori da Velicora, a mano "
          "o con un altro programma. Potrebbe contenere errori, o dati diversi da quelli salvati.",
      "Puoi aprirlo lo stesso: il progetto porterà con sé il segno «modificato fuori da "
      "Velicora», che resta anche nei salvataggi successivi.",
      "Annulla",
      "Apri comunque",
  };
}

std::optional<std::string> rfFileName(const ReadResult& r, std::string_view name) {
  if (r.kind != "progetto") return std::nullopt;
  // The lowered copy serves only to test the ending; the returned name keeps its own case, so
  // "Rete.JSON" becomes "Rete" plus RFILE.ext.
  const std::string lower = jsLower(name);
  if (lower.ends_with(".velicora")) return std::string(name);
  if (lower.ends_with(".json"))
    return std::string(name.substr(0, name.size() - 5)) + std::string(RFILE.ext);
  return std::nullopt;
}

OpenNotice rfNotice(const ReadResult& r, std::string_view name,
                    const std::optional<AltMark>& mark, int tzOffsetMin) {
  OpenNotice n;
  n.text = r.kind == "cablaggio" ? "Piantine e cablaggio aperti" : "Progetto aperto";
  if (!name.empty()) n.text += ": " + std::string(name);
  if (r.legacy)
    n.text +=
        " · file di una versione precedente, senza firma né impronta: salvandolo diventa un "
        "file .velicora";
  if (r.newer)
    n.text += fmt::format(
        " · salvato con Velicora {}, più recente di questa ({}): qualche parte nuova potrebbe "
        "non comparire",
        headVersion(r), ABOUT.ver);
  if (mark) {
    const auto ms = isoTimeMs(mark->quando, tzOffsetMin);
    // A stored time that cannot be parsed is shown as it stands, so a damaged date does not hide
    // the mark.
    const std::string data = ms ? itLongDate(*ms, tzOffsetMin) : mark->quando;
    const std::string file = mark->file.empty() ? "" : ", nel file " + mark->file;
    n.text += " · contiene modifiche fatte fuori da Velicora (scoperte il " + data + file +
              "): il segno resta anche nei salvataggi successivi";
  }
  // An old file without a header is mentioned in the text but does not by itself set the error
  // flag.
  n.error = mark.has_value() || r.newer;
  return n;
}

// Reads an ISO date with optional month, day and time, and gives milliseconds since 1970 in UTC.
// Leftover characters or out-of-range fields give nullopt.
std::optional<double> isoTimeMs(std::string_view s, int tzOffsetMin) {
  IsoScan in(s);
  std::int64_t year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  if (in.take('+') || in.take('-')) {  // expanded years: six digits and a sign
    // The year -000000 is refused, since zero has its one expanded form with a plus sign.
    if (!in.num(6, year) || (s[0] == '-' && year == 0)) return std::nullopt;
    if (s[0] == '-') year = -year;
  } else if (!in.num(4, year)) {
    return std::nullopt;
  }
  if (in.take('-')) {
    if (!in.num(2, month)) return std::nullopt;
    if (in.take('-') && !in.num(2, day)) return std::nullopt;
  }
  // Dates alone are UTC; a date and time without an offset is local time.
  std::int64_t offset = 0;  // minutes east of UTC
  if (in.take('T')) {
    if (!in.num(2, hour) || !in.take(':') || !in.num(2, minute)) return std::nullopt;
    if (in.take(':')) {
      if (!in.num(2, second)) return std::nullopt;
      if (in.take('.') && !in.fraction(ms)) return std::nullopt;
    }
    if (in.take('Z')) {
      offset = 0;
    } else if (in.done()) {
      offset = tzOffsetMin;
    } else {
      const bool east = in.take('+');
      if (!east && !in.take('-')) return std::nullopt;
      std::int64_t oh = 0, om = 0;
      if (!in.num(2, oh) || !in.take(':') || !in.num(2, om) || oh > 23 || om > 59)
        return std::nullopt;
      offset = (east ? 1 : -1) * (oh * 60 + om);
    }
  }
  if (!in.done()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, static_cast<int>(month)))
    return std::nullopt;
  if (hour > 24 || minute > 59 || second > 59) return std::nullopt;
  // Hour 24 is allowed just as the end of a day: 2024-03-01T24:00 adds up to midnight of 2 March.
  if (hour == 24 && (minute || second || ms)) return std::nullopt;
  const std::int64_t days = daysFromCivil(year, static_cast<int>(month), static_cast<int>(day));
  // The offset is subtracted to reach UTC, and a negative remainder falls into the day before:
  // 2024-03-01T00:30+01:00 is 30 - 60 = -30 minutes, thus 23:30 on 29 February.
  const double t = static_cast<double>(days) * kDayMs +
                   static_cast<double>((((hour * 60 + minute) - offset) * 60 + second) * 1000 + ms);
  // The limit of a JavaScript Date: 100 million days either side of 1970.
  if (std::fabs(t) > 8.64e15) return std::nullopt;
  return t;
}

std::string itLongDate(double ms, int tzOffsetMin) {
  const double local = ms + static_cast<double>(tzOffsetMin) * 60'000;
  // Floor, not truncation, keeps the time of day positive before 1970: -1 ms at offset 0 is day -1
  // with 86399999 ms, shown as 31 dicembre 1969 alle ore 23:59.
  const double days = std::floor(local / kDayMs);
  const auto inDay = static_cast<std::int64_t>(local - days * kDayMs);
  const Civil c = civilFromDays(static_cast<std::int64_t>(days));
  return fmt::format("{} {} {} alle ore {:02}:{:02}", c.d, kMonths[c.m - 1], c.y,
                     inDay / 3'600'000, inDay / 60'000 % 60);
}

}  // namespace velicora::project
