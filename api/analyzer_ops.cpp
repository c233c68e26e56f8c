/*
 * Answers the traffic analyzer's requests by turning a JSON request into a selection of captured
 * rows, and those rows into JSON. Handlers that work on rows read the request with queryOf, get
 * the rows from buildRows (or, for the plain list, from listRows) and pass them to the analyzer
 * functions for statistics, flows, streams or the pcap file. opDissect and opFollow start from one
 * frame, found by number in W.cap. The handlers keep no state of their own between requests: the
 * capture log is in W. A request that can't be served is thrown as a Refusal.
 */
#include "api/analyzer_ops.hpp"

#include <fmt/format.h>

#include "analyzer/list.hpp"
#include "analyzer/pcap.hpp"
#include "analyzer/stats.hpp"
#include "base/num.hpp"
#include "workspace/editor.hpp"

namespace velicora::api {

using namespace engine;
using namespace analyzer;

namespace {

// The default window of both opAnaRows and opAnaFind, so a search sent without a `limit` covers
// the same newest rows as a list asked for without one.
constexpr size_t kListMax = 600;

// An absent or null field gives the empty set. A value that isn't a list, or a list with one entry
// that isn't a string, refuses the whole request. A key given twice counts once.
std::set<std::string> keySet(const Json& req, const char* key) {
  std::set<std::string> out;
  auto it = req.find(key);
  if (it == req.end() || it->is_null()) return out;
  if (!it->is_array()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di chiavi", key));
  for (auto& k : *it) {
    if (!k.is_string()) throw Refusal(fmt::format("il campo «{}» deve essere una lista di chiavi", key));
    out.insert(k.get<std::string>());
  }
  return out;
}

RowQuery queryOf(const Json& req) {
  RowQuery q;
  q.point = optStr(req, "point").value_or("all");
  // An unknown point becomes "all" instead of an error. The query itself is rewritten, so
  // opAnaRows, opFlows and opPcap, which read q.point later, work with the point really used and
  // not the one asked for.
  if (!pointExists(q.point)) q.point = "all";
  q.filter = optStr(req, "filter").value_or("");
  q.ignored = keySet(req, "ignored");
  q.marked = keySet(req, "marked");
  q.since = optNum(req, "since").value_or(0);
  return q;
}

// The pointers lead into rs.rows: the RowSet must outlive the result, and its rows must not be
// added to or moved meanwhile. The order is that of rs.shown.
std::vector<const Row*> shownRows(const RowSet& rs) {
  std::vector<const Row*> out;
  for (size_t i : rs.shown) out.push_back(&rs.rows[i]);
  return out;
}

Json colsJson(const Cols& c) { return Json{{"src", c.src}, {"dst", c.dst}, {"proto", c.proto}, {"info", c.info}}; }

Json treeJson(const std::vector<FieldNode>& nodes) {
  Json out = Json::array();
  for (auto& n : nodes) {
    Json j{{"label", n.label}, {"off", n.off}, {"len", n.len}};
    // The key `kids` marks a group, not the presence of children: a group without any still gets
    // an empty list, and a plain field has no such key.
    if (n.grp) j["kids"] = treeJson(n.kids);
    out.push_back(std::move(j));
  }
  return out;
}

// Two lower-case digits per byte, high half first and nothing between them: 0x4a gives "4a", and
// byte i stands at characters 2i and 2i+1.
std::string hex(const std::vector<uint8_t>& b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(b.size() * 2);
  for (uint8_t x : b) {
    s += kDigits[x >> 4];
    s += kDigits[x & 15];
  }
  return s;
}

// Standard base64 with padding. Three bytes are packed into the low 24 bits of v and cut into four
// groups of six bits. The single byte 0x41 makes v 0x410000, whose first two groups are both 16,
// so the result is "QQ==".
std::string base64(const std::vector<uint8_t>& b) {
  static constexpr char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  s.reserve((b.size() + 2) / 3 * 4);
  for (size_t i = 0; i < b.size(); i += 3) {
    uint32_t v = uint32_t(b[i]) << 16;
    if (i + 1 < b.size()) v |= uint32_t(b[i + 1]) << 8;
    if (i + 2 < b.size()) v |= b[i + 2];
    s += kAlpha[(v >> 18) & 63];
    s += kAlpha[(v >> 12) & 63];
    // The third character needs a second byte and the fourth a third one; where the input ends
    // early, '=' keeps the length a multiple of four.
    s += i + 1 < b.size() ? kAlpha[(v >> 6) & 63] : '=';
    s += i + 2 < b.size() ? kAlpha[v & 63] : '=';
  }
  return s;
}

// Returns a reference into W.cap, good only while that record stays in the log. sync() runs before
// the lookup, so the bounds are read after it.
const CaptureRecord& recordArg(const Json& req) {
  int no = argInt(req, "no");
  sync();
  if (!W.cap.empty()) {
    int64_t first = W.cap.front().no;
    if (no >= first && no <= W.cap.back().no) {
      // Numbers in the log run on without gaps, so the position is the distance from the first
      // one: with 5 in front, frame 7 is at index 2. The number is compared again before the
      // record is returned; a mismatch ends in the refusal below.
      auto& r = W.cap[size_t(no - first)];
      if (r.no == no) return r;
    }
  }
  throw Refusal(fmt::format("non c'è un frame catturato con numero {}", no));
}

// `all` is handed down unchanged, so each share is of the whole and not of the parent layer. With
// 8 frames in all, a node of 1 frame has pct 12.5 and the text "12,5 %". A total of zero gives 0
// instead of a division by zero.
Json hierJson(const HierNode& n, int64_t all) {
  double pct = all ? double(n.frames) * 100 / double(all) : 0;
  Json j{{"name", n.name},        {"frames", n.frames}, {"bytes", n.bytes}, {"vol", bytesText(n.bytes)},
         {"pct", pct},            {"share", base::decimalComma(base::toFixed(pct, 1)) + " %"}, {"kids", Json::array()}};
  for (auto& k : n.kids) j["kids"].push_back(hierJson(k, all));
  return j;
}

// "Andamento nel tempo": the buckets with their texts and the vertical scale.
Json timelineJson(const std::vector<const Row*>& rows, bool filtered) {
  Json out{{"sub", filtered ? "Solo i frame che passano il filtro." : "Tutti i frame del punto di cattura."}};
  // The early answer still carries an empty `buckets`, so a reader can loop over it without
  // checking for `none` first.
  if (rows.size() < 2) {
    out["none"] = "Servono almeno due frame per disegnare l'andamento.";
    out["buckets"] = Json::array();
    return out;
  }
  Timeline tl = timeline(rows);
  Json buckets = Json::array();
  for (size_t i = 0; i < tl.buckets.size(); ++i) {
    auto [n, b] = tl.buckets[i];
    // Bucket i lies between edges i and i + 1, so the last bucket asks for the edge numbered
    // buckets.size().
    std::string a = edgeText(tl, i), z = edgeText(tl, i + 1);
    Json j{{"n", n}, {"bytes", b}, {"vol", bytesText(b)}, {"a", a}, {"b", z},
           {"tip", fmt::format("da {} a {} s · {} frame · {}", a, z, n, bytesText(b))}};
    if (i % tl.every == 0) j["label"] = a + " s";
    buckets.push_back(std::move(j));
  }
  // Steps under a second get one decimal and longer ones none: 100 ms reads "0,1" and 2000 ms
  // reads "2".
  std::string lab = base::decimalComma(base::toFixed(tl.step / 1000, tl.step < 1000 ? 1 : 0));
  out["step"] = tl.step;
  out["from"] = tl.from;
  out["ystep"] = tl.ystep;
  out["top"] = tl.top;
  out["buckets"] = buckets;
  out["caption"] = "Frame per intervallo di " + lab + " s · tempo dal primo frame mostrato";
  return out;
}

}  // namespace

namespace {

// `drop`, `conv`, `sn` and `dn` are left out when there is nothing to say. `nm` is null when the
// page didn't ask for names; otherwise the source and destination texts are looked up in it
// separately, so one can have a name without the other.
Json rowJson(const CaptureRecord& rec, const std::string& key, int64_t n, const Cols& cols, int len, bool sim,
             bool marked, const Names* nm) {
  Json j{{"n", n},   {"key", key}, {"no", rec.no},         {"t", rec.t},   {"len", len}, {"cols", colsJson(cols)},
         {"sim", sim}, {"marked", marked}, {"pf", protoFilter(cols.proto)}, {"tcp", isTcp(rec)}};
  if (rec.drop) j["drop"] = *rec.drop;
  std::string conv = convFilter(rec);
  if (!conv.empty()) j["conv"] = conv;
  if (nm) {
    if (auto* s = nm->of(cols.src)) j["sn"] = *s;
    if (auto* s = nm->of(cols.dst)) j["dn"] = *s;
  }
  return j;
}

// With BPDUs in the list: every row afresh, every time.
Json rowsRebuilt(const RowQuery& q, size_t limit, const Names* nm) {
  RowSet rs = buildRows(q);
  Json rows = Json::array();
  // Only the newest `limit` rows are sent: with 1000 shown and a limit of 600 the loop starts at
  // 400. `total` and `shown` still count them all.
  size_t from = rs.shown.size() > limit ? rs.shown.size() - limit : 0;
  for (size_t k = from; k < rs.shown.size(); ++k) {
    const Row& r = rs.rows[rs.shown[k]];
    rows.push_back(rowJson(*r.rec, r.key, r.n, r.d.cols, r.d.len, r.d.sim, r.marked, nm));
  }
  Json out{{"rows", rows}, {"total", rs.rows.size()}, {"shown", rs.shown.size()}, {"full", true}, {"gen", 0},
           {"rev", 0}, {"base", 0}, {"first", 0}, {"changed", Json::array()}};
  out["t0"] = rs.rows.empty() ? Json() : Json(rs.rows.front().rec->t);
  out["banner"] = simNotes(shownRows(rs));
  if (!rs.error.empty()) out["error"] = rs.error;
  return out;
}

}  // namespace

// The list's rows. A page that sends the `gen`, `rev` and `after` of its
// last answer gets only what changed: the rows captured after `after`, the
// rows it holds whose mark or drop changed, and `first` and `base`, from
// which it drops the rows that left and renumbers the rest.
Json opAnaRows(const Json& req) {
  RowQuery q = queryOf(req);
  // A negative limit is raised to 0 before the cast, since as a size_t it would turn into a huge
  // number and switch the limit off.
  size_t limit = size_t(std::max(0, optInt(req, "limit").value_or(int(kListMax))));
  std::optional<Names> nm;
  if (optBool(req, "names").value_or(false)) nm = nameMap();
  const Names* names = nm ? &*nm : nullptr;
  auto gen = optInt(req, "gen");
  int64_t rev = optInt(req, "rev").value_or(0), after = optInt(req, "after").value_or(0);
  Json out;
  if (wantsStp(q.filter)) {
    out = rowsRebuilt(q, limit, names);
  } else {
    const ListState& s = listRows(q);
    // Without a `gen`, or with one that differs from the list's, the page's rows can't be built
    // upon: `full` is set, no row counts as old, and the whole window goes into `rows`.
    bool full = !gen || *gen != s.gen;
    Json rows = Json::array(), changed = Json::array();
    size_t from = s.shown.size() > limit ? s.shown.size() - limit : 0;
    const RowCache& cache = *recon().rows;
    int64_t first = W.capn + 1;
    for (size_t k = from; k < s.shown.size(); ++k) {
      const ListRow* r = s.find(s.shown[k]);
      const CaptureRecord* rec = r ? capAt(r->no) : nullptr;
      if (!rec) continue;
      if (k == from) first = r->no;
      // A row up to `after` is one the page has already had. It is skipped unless its revision is
      // newer than the page's: with rev 7, a row at 7 is left out and a row at 8 goes into
      // `changed`.
      bool old = !full && r->no <= after;
      if (old && r->rev <= rev) continue;
      const RowCache::Entry& e = cache.m.at(r->no);
      (old ? changed : rows).push_back(rowJson(*rec, rowKey(*rec), r->ord - s.base, e.cols, e.len, e.sim, r->marked, names));
    }
    out = Json{{"rows", rows}, {"changed", changed}, {"full", full}, {"gen", s.gen}, {"rev", s.rev},
               {"base", s.base}, {"first", first}, {"total", s.rows.size()}, {"shown", s.shown.size()}};
    const CaptureRecord* front = s.rows.empty() ? nullptr : capAt(s.rows.front().no);
    out["t0"] = front ? Json(front->t) : Json();
    out["banner"] = simNotes(s.sim[1] > 0, s.sim[2] > 0, s.sim[3] > 0);
    if (!s.error.empty()) out["error"] = s.error;
  }
  out["point"] = q.point;
  out["last"] = W.capn;
  out["t"] = W.t;
  return out;
}

// The find box: the next rendered row holding the text, from the selection on.
Json opAnaFind(const Json& req) {
  RowQuery q = queryOf(req);
  std::string text = argStr(req, "text");
  auto sel = optStr(req, "sel");
  bool back = optBool(req, "back").value_or(false);
  size_t limit = size_t(std::max(0, optInt(req, "limit").value_or(int(kListMax))));
  RowSet rs = buildRows(q);
  auto shown = shownRows(rs);
  // The search is cut to the same tail as the list, so a hit is a row the page has drawn, provided
  // both requests carry the same limit.
  if (shown.size() > limit) shown.erase(shown.begin(), shown.end() - ptrdiff_t(limit));
  std::optional<size_t> from;
  if (sel)
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]->key == *sel) from = i;
  // `from` stays empty when there is no selection or the selected row is outside the window.
  auto hit = findRow(shown, from, text, back, nameMap());
  if (!hit) return Json{{"found", false}, {"message", findMiss(text)}};
  const Row& r = *shown[*hit];
  return Json{{"found", true}, {"key", r.key}, {"no", r.rec->no}, {"n", r.n}};
}

Json opDissect(const Json& req) {
  const CaptureRecord& r = recordArg(req);
  auto d = dissect(r, stOf(r));
  if (!d) throw Refusal(fmt::format("il frame catturato {} non ha contenuto da mostrare", r.no));
  Json tree = treeJson(d->tree);
  // The notice goes in front of the tree with offset and length 0, so it points at no bytes of the
  // frame.
  if (d->sim)
    tree.insert(tree.begin(), Json{{"label", "Avviso: i livelli radio di questo frame sono dati simulati, ricostruiti dal simulatore"},
                                   {"off", 0}, {"len", 0}});
  Json out{{"no", r.no}, {"bytes", hex(d->bytes)}, {"len", d->len}, {"tree", tree},
           {"cols", colsJson(d->cols)}, {"sim", d->sim}};
  std::string conv = convFilter(r);
  if (!conv.empty()) out["conv"] = conv;
  return out;
}

Json opFilter(const Json& req) {
  auto text = argStr(req, "text");
  Compiled c = compile(text);
  // A filter that doesn't compile is an ordinary answer with `valid` false, not a Refusal: the
  // request itself has succeeded.
  if (!c.filter) return Json{{"valid", false}, {"error", c.error}};
  // The filter box compiles at every keystroke: no rows wanted then.
  if (optBool(req, "check").value_or(false)) return Json{{"valid", true}, {"empty", c.filter->empty}};
  RowQuery q = queryOf(req);
  // The rows are chosen by `text`; a `filter` field in the same request is overwritten.
  q.filter = text;
  RowSet rs = buildRows(q);
  Json frames = Json::array(), nos = Json::array();
  for (size_t i : rs.shown) {
    frames.push_back(rs.rows[i].n);
    nos.push_back(rs.rows[i].rec->no);
  }
  return Json{{"valid", true}, {"empty", c.filter->empty}, {"frames", frames}, {"nos", nos}, {"total", rs.rows.size()}};
}

Json opStats(const Json& req) {
  RowQuery q = queryOf(req);
  RowSet rs = buildRows(q);
  auto rows = shownRows(rs);
  // Left empty when names aren't wanted. The `filter` texts below use the bare address in either
  // case, because a filter compares addresses and not names.
  Names nm;
  if (optBool(req, "names").value_or(false)) nm = nameMap();
  Json conv = Json::array(), ends = Json::array();
  for (auto& c : conversations(rows))
    conv.push_back(Json{{"a", named(nm, I(c.a))}, {"b", named(nm, I(c.b))}, {"ab", c.ab}, {"ba", c.ba}, {"bytes", c.bytes},
                        {"vol", bytesText(c.bytes)}, {"dur", secsText(c.last - c.first)}, {"filter", fmt::format("ip.addr == {} and ip.addr == {}", I(c.a), I(c.b))}});
  for (auto& e : endpoints(rows))
    ends.push_back(Json{{"ip", named(nm, I(e.ip))}, {"sent", e.sent}, {"received", e.received}, {"bytes", e.bytes}, {"vol", bytesText(e.bytes)},
                        {"filter", "ip.addr == " + I(e.ip)}});
  int64_t bytes = 0, dropped = 0;
  for (auto* r : rows) {
    bytes += r->d.len;
    if (r->rec->drop) ++dropped;
  }
  double dur = rows.empty() ? 0 : rows.back()->rec->t - rows.front()->rec->t;
  // dur is in milliseconds, hence the factor 1000: 30 rows over 2000 ms give "15,0 frame/s". One
  // row, or several at the same instant, have no duration and get a dash.
  std::string rate = dur > 0 ? base::decimalComma(base::toFixed(double(rows.size()) * 1000 / dur, 1)) + " frame/s" : "—";
  Json tiles = Json::array({Json{{"label", "Frame mostrati"}, {"value", std::to_string(rows.size())}},
                            Json{{"label", "Volume"}, {"value", bytesText(bytes)}},
                            Json{{"label", "Durata"}, {"value", secsText(dur)}},
                            Json{{"label", "Media"}, {"value", rate}},
                            Json{{"label", "Scartati"}, {"value", std::to_string(dropped)}}});
  Json out{{"frames", rows.size()}, {"bytes", bytes}, {"dur", dur}, {"dropped", dropped}, {"tiles", tiles},
           {"timeline", timelineJson(rows, !compile(q.filter).filter.value_or(Filter{}).empty)},
           {"hierarchy", hierJson(hierarchy(rows), int64_t(rows.size()))}, {"conversations", conv}, {"endpoints", ends}};
  return out;
}

Json opFlows(const Json& req) {
  RowQuery q = queryOf(req);
  RowSet rs = buildRows(q);
  FlowDiagram fd = flows(shownRows(rs), q.point == "all");
  Json arrows = Json::array();
  for (auto& a : fd.arrows)
    arrows.push_back(Json{{"n", a.n}, {"from", a.from}, {"to", a.to}, {"label", a.label}, {"time", a.time}, {"drop", a.drop}});
  return Json{{"cols", fd.cols}, {"arrows", arrows}, {"note", fd.note}};
}

Json opFollow(const Json& req) {
  const CaptureRecord& sel = recordArg(req);
  RowQuery q = queryOf(req);
  q.filter.clear();  // the stream is followed over every row of the point
  RowSet rs = buildRows(q);
  // follow() receives all of rs.rows and not the shown ones. `sel` still refers to the record in
  // W.cap, so that record must stay in place until this call returns.
  Follow fo = follow(rs.rows, sel);
  Json parts = Json::array();
  for (auto& p : fo.parts)
    parts.push_back(Json{{"n", p.n}, {"client", p.client}, {"head", p.head}, {"text", p.text}});
  Json out{{"found", fo.ok}, {"message", fo.message}, {"parts", parts}};
  if (fo.ok) {
    out["count"] = fo.count;
    out["filter"] = fo.filter;
    if (!fo.none.empty()) out["none"] = fo.none;
  }
  return out;
}

Json opPcap(const Json& req) {
  RowQuery q = queryOf(req);
  double now = optNum(req, "now").value_or(0);
  RowSet rs = buildRows(q);
  auto rows = shownRows(rs);
  PcapFile f = pcap(rows, now);
  Json out{{"data", base64(f.bytes)}, {"count", f.count}, {"skip", f.skip}, {"name", pcapName(q.point)}};
  // Three outcomes: no rows at all, rows of which none could be written, and a file with frames,
  // whose message also tells how many were left out. `data` is sent in each case.
  if (rows.empty()) out["message"] = "Non c'è nessun frame da salvare.";
  else if (f.count == 0)
    out["message"] = "Qui ci sono solo frame di gestione WiFi: per salvarli scegli la cella WiFi come punto di cattura.";
  else {
    std::string m = fmt::format("Salvati {} frame in formato pcap", f.count);
    if (f.skip) m += fmt::format(" · esclusi {} frame di gestione WiFi (si salvano dalla cella WiFi)", f.skip);
    out["message"] = m;
  }
  return out;
}

// The point chooser: every link, every radio cell, every device.
Json opAnaPoints(const Json&) {
  Json links = Json::array(), cells = Json::array(), devs = Json::array();
  for (auto& l : W.links) {
    Device* a = dev(l->a.dev);
    Device* b = dev(l->b.dev);
    // A link is offered only when both end devices exist and noNet() is false; the check must come
    // before the label, which reads both configurations.
    if (!a || !b || l->noNet()) continue;
    std::string label = a->cfg.hostname + " " + workspace::portShort(l->a.port) + " ↔ " + b->cfg.hostname + " " +
                        workspace::portShort(l->b.port);
    if (l->media == "fiber") label += " · fibra";
    // A point is a letter and an id: "l" for a link, "r" for a radio cell, "d" for a device. The
    // same strings come back in the `point` field that queryOf reads.
    links.push_back(Json{{"point", "l" + std::to_string(l->id)}, {"label", label}});
  }
  for (auto& d : W.devs) {
    devs.push_back(Json{{"point", "d" + std::to_string(d->id)}, {"label", d->cfg.hostname}});
    // An antenna appears twice, as a device and as a cell, with the same id under two different
    // letters.
    if (d->type == "antenna") cells.push_back(Json{{"point", "r" + std::to_string(d->id)}, {"label", "Rete mobile · " + d->cfg.hostname}});
  }
  Json groups = Json::array();
  groups.push_back(Json{{"label", ""}, {"points", Json::array({Json{{"point", "all"}, {"label", "Tutti i collegamenti insieme"}}})}});
  // The group with "all" is there at all times; the other three are left out when empty, so the
  // chooser has no bare headings.
  if (!links.empty()) groups.push_back(Json{{"label", "Un solo collegamento"}, {"points", links}});
  if (!cells.empty()) groups.push_back(Json{{"label", "Una cella radio"}, {"points", cells}});
  if (!devs.empty()) groups.push_back(Json{{"label", "Tutto ciò che tocca un dispositivo"}, {"points", devs}});
  return Json{{"groups", groups}};
}

Json opAnaFields(const Json&) {
  Json list = Json::array();
  for (auto f : FIELDS) list.push_back(std::string(f));
  return Json{{"fields", list}};
}

// The table in api.cpp lists this op with Fx::none, so call() runs it directly, without the change
// hook it puts around edits.
Json opCapClear(const Json&) {
  capClear();
  return Json{{"t", W.t}};
}

}  // namespace velicora::api
