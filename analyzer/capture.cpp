/*
 * Turns the capture ring W.cap into the ordered, numbered rows of one capture point, in two ways.
 * buildRows makes a full set per call and can mix in spanning tree frames that bpdus works out
 * from the switches' state. listRows keeps a ListState between calls and has ListUpdate trim,
 * extend or rebuild it. Both use the one RowCache held in recon(), so that a real record need not
 * be dissected again, and both call sync() before touching it. Filtering comes after number, mark
 * and drop are put into a row's fields, because a filter can test those too.
 */
#include "analyzer/capture.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/num.hpp"
#include "engine/physical.hpp"

namespace velicora::analyzer {

using namespace engine;

namespace {

constexpr double kBpduEvery = 2000;
constexpr size_t kMaxBpdus = 3000;
constexpr double kBpduWindow = 240000;
const Mac kStpGroup{{0x01, 0x80, 0xc2, 0x00, 0x00, 0x00}};

// Reads the number after the letter c: "l12" with 'l' gives 12, while "l", "l1x" and "r12" give
// nothing. v is tested before it is multiplied, so it cannot pass 1000000009 and fits an int.
std::optional<int> idAfter(std::string_view point, char c) {
  if (point.size() < 2 || point[0] != c) return std::nullopt;
  int v = 0;
  for (char ch : point.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(ch)) || v > 100000000) return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// Accepts w where neither neighbour is a letter, digit or underscore: "stp" is found in "stp.port"
// but not in "rstp" or "stp_x". The text must already be in lower case.
bool wordAt(std::string_view low, std::string_view w) {
  for (size_t i = low.find(w); i != std::string_view::npos; i = low.find(w, i + 1)) {
    auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool before = i == 0 || !inWord(low[i - 1]);
    bool after = i + w.size() >= low.size() || !inWord(low[i + w.size()]);
    if (before && after) return true;
  }
  return false;
}

}  // namespace

bool atPoint(const CaptureRecord& r, std::string_view point) {
  if (point == "all") return true;
  if (auto l = idAfter(point, 'l')) return r.link == *l;
  if (auto c = idAfter(point, 'r')) return r.radio == *c;
  if (auto d = idAfter(point, 'd')) return r.a == *d || r.b == *d || r.radio == *d || r.sta == *d;
  return false;
}

bool pointExists(std::string_view point) {
  if (point == "all") return true;
  if (auto l = idAfter(point, 'l')) return linkById(*l) != nullptr;
  if (auto d = idAfter(point, 'r')) return dev(*d) != nullptr;
  if (auto d = idAfter(point, 'd')) return dev(*d) != nullptr;
  return false;
}

bool wantsStp(std::string_view text) {
  std::string low;
  for (char c : text) low += char(std::tolower(static_cast<unsigned char>(c)));
  return wordAt(low, "stp") || wordAt(low, "llc");
}

// Send times are computed, not recorded, so past instants also show the roles, costs and root the
// switches have now.
std::vector<CaptureRecord> bpdus(double t0, double t1) {
  std::vector<CaptureRecord> out;
  treeFresh();
  t0 = std::max(t0, 0.0);
  for (auto& lp : W.links) {
    const Link& l = *lp;
    // A link without a media value counts as plain wire and passes.
    if (l.media && *l.media != "fiber") continue;
    for (int side = 0; side < 2; ++side) {
      const LinkEnd& me = side ? l.b : l.a;
      const LinkEnd& peer = side ? l.a : l.b;
      Device* d = dev(me.dev);
      if (!d || d->kind != "switch" || !d->stp.has_value()) continue;
      const StpState& s = *d->stp.get();
      auto role = s.roles.find(me.port);
      if (role == s.roles.end() || role->second != "desg" || !physUp(*d, me.port)) continue;
      auto pos = std::find(d->ports.begin(), d->ports.end(), me.port);
      int portId = 0x8000 + int(pos - d->ports.begin()) + 1;
      // The phase spreads the ports over the period and depends on ids alone, so a port keeps the
      // same instants whatever t0 is. Device 1 with its first port has portId 32769, a sum of
      // 2949580 and a phase of 1580; from t0 = 5000 its first frame is at 5580.
      double phase = std::fmod(double(d->id) * 370 + double(portId) * 90, kBpduEvery);
      double first = std::ceil((t0 - phase) / kBpduEvery) * kBpduEvery + phase;
      // Counted in steps: at clock values beyond 2^53 ms adding 2000 would not move t.
      for (size_t k = 0; out.size() < kMaxBpdus; ++k) {
        double t = first + double(k) * kBpduEvery;
        // The loop condition limits the records of all ports together; the bound on k ends the
        // loop even if nothing is pushed.
        if (t > t1 || k >= kMaxBpdus) break;
        if (t < 0) continue;
        CaptureRecord r;
        r.no = 0;
        r.t = t;
        r.link = l.id;
        r.a = me.dev;
        r.ap = me.port;
        r.b = peer.dev;
        r.bp = peer.port;
        r.media = l.media ? "fiber" : "wire";
        auto b = std::make_shared<Bpdu>();
        b->rootPrio = uint32_t(s.rootPrio);
        b->rootMac = Mac::parse(s.rootMac).value_or(Mac{});
        b->cost = s.isRoot ? 0 : uint32_t(s.rpc);
        b->prio = uint32_t(s.prio);
        b->mac = Mac::parse(s.mac).value_or(Mac{});
        b->port = portId;
        b->fromRoot = s.isRoot;
        Frame fr;
        if (auto* m = d->macs.find(me.port)) fr.src = *m;
        fr.dst = kStpGroup;
        fr.type = FrameType::stp;
        fr.stp = std::move(b);
        r.fr = std::move(fr);
        out.push_back(std::move(r));
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.t < y.t; });
  return out;
}

// A synthetic record has number 0, so its link, sender and time identify it. They come out the
// same at the next rebuild, which lets an ignore or a mark stay with it.
std::string rowKey(const CaptureRecord& r) {
  if (r.no > 0) return "n" + std::to_string(r.no);
  return fmt::format("s{}:{}:{}", r.link.value_or(0), r.a, base::jsNum(r.t));
}

namespace {

// A record can be dropped after its fields were cached, so the field is taken from the record as
// it is now. Erasing first avoids a second value.
void dropField(FieldSet& fs, const CaptureRecord& r) {
  std::erase_if(fs.v, [](auto& x) { return x.first == fid("frame.dropped"); });
  if (r.drop) fs.add(fid("frame.dropped"), FVal::text(*r.drop));
}

// Entries are keyed by capture number, so synthetic records, which share number 0, must not come
// here. A record that gives no dissection keeps an entry with some = false and is not tried again.
// The returned reference survives later insertions, but not the erasing of its entry.
const RowCache::Entry& cached(RowCache& c, const CaptureRecord& r, const WireState* st) {
  auto [it, fresh] = c.m.try_emplace(r.no);
  RowCache::Entry& e = it->second;
  if (!fresh) return e;
  if (auto d = dissect(r, st)) {
    e.some = true;
    e.len = d->len;
    e.sim = d->sim;
    e.fs = fieldsOf(r, st, d->len);
    std::erase_if(e.fs.v, [](auto& x) { return x.first == fid("frame.dropped"); });
    e.cols = std::move(d->cols);
  }
  return e;
}

}  // namespace

// Rows point into W.cap and into rs.synth, so they are valid only while the ring keeps those
// records and the set lives. A deque keeps its elements in place when the set is moved; a copied
// set would still point into the first one.
RowSet buildRows(const RowQuery& q) {
  sync();
  Recon& S = recon();
  if (!S.rows) S.rows = std::make_shared<RowCache>();
  RowCache& cache = *S.rows;
  RowSet rs;
  std::vector<const CaptureRecord*> recs;
  for (auto& r : W.cap)
    if (atPoint(r, q.point)) recs.push_back(&r);
  if (wantsStp(q.filter)) {
    // Reaches back 240000 ms at most: at W.t = 600000 with since = 0 it starts from 360000.
    for (auto& b : bpdus(std::max(q.since, W.t - kBpduWindow), W.t))
      if (atPoint(b, q.point)) rs.synth.push_back(std::move(b));
    for (auto& b : rs.synth) recs.push_back(&b);
  }
  // At equal times synthetic records come first, as their number is 0.
  std::stable_sort(recs.begin(), recs.end(),
                   [](auto* x, auto* y) { return x->t != y->t ? x->t < y->t : x->no < y->no; });
  Compiled c = compile(q.filter);
  // An invalid filter hides nothing: the error is reported and the loop at the end shows the full
  // list.
  if (!c.filter) rs.error = c.error;
  rs.rows.reserve(recs.size());
  int n = 0;
  for (auto* r : recs) {
    std::string key = rowKey(*r);
    // Skipped before numbering, as are records without a dissection below, so the visible numbers
    // have no gaps.
    if (q.ignored.count(key)) continue;
    const WireState* st = stOf(*r);
    Row row;
    if (r->no > 0) {
      const RowCache::Entry& e = cached(cache, *r, st);
      if (!e.some) continue;
      row.d.cols = e.cols;
      row.d.len = e.len;
      row.d.sim = e.sim;
      // Room for the fields added below, so that adding them moves nothing.
      row.fs.v.reserve(e.fs.v.size() + 3);
      row.fs.v.assign(e.fs.v.begin(), e.fs.v.end());
    } else {
      // Synthetic records are made afresh at every rebuild.
      auto d = dissect(*r, st);
      if (!d) continue;
      row.fs = fieldsOf(*r, st, d->len);
      row.d = std::move(*d);
    }
    row.rec = r;
    row.key = std::move(key);
    row.n = ++n;
    row.marked = q.marked.count(row.key) > 0;
    numberFields(row.fs, row.n, row.marked);
    dropField(row.fs, *r);
    rs.rows.push_back(std::move(row));
  }
  // Records the ring has dropped take their entries with them.
  if (!W.cap.empty() && cache.m.size() > W.cap.size() + 1000) {
    int64_t first = W.cap.front().no;
    std::erase_if(cache.m, [&](auto& kv) { return kv.first < first; });
  }
  for (size_t i = 0; i < rs.rows.size(); ++i)
    if (!c.filter || passes(*c.filter, rs.rows[i].fs)) rs.shown.push_back(i);
  return rs;
}

}  // namespace velicora::analyzer

namespace velicora::analyzer {

namespace {

int64_t gGen = 0;  // across resets too, so that an old answer never matches

bool reads(const Filter& f, uint16_t field) {
  for (auto& n : f.nodes)
    if ((n.k == FilterNode::has || n.k == FilterNode::cmp) && n.field == field) return true;
  return false;
}

// "n42" becomes 42; synthetic keys start with 's' and are passed over. The bound on v keeps the
// multiplication inside int64_t.
std::set<int64_t> capNos(const std::set<std::string>& keys) {
  std::set<int64_t> out;
  for (auto& k : keys) {
    if (k.size() < 2 || k[0] != 'n') continue;
    int64_t v = 0;
    bool digits = true;
    for (char c : std::string_view(k).substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c)) || v > (int64_t(1) << 50)) digits = false;
      else v = v * 10 + (c - '0');
    }
    if (digits) out.insert(v);
  }
  return out;
}

// The result indexes ListState::sim, so it must stay within 0 to 3.
uint8_t mediaOf(const CaptureRecord& r, bool sim) {
  if (!sim) return 0;
  if (r.media == "wifi") return 1;
  if (r.media == "sat") return 2;
  if (r.media == "cell") return 3;
  return 0;
}

// follow and take may return false with the state half updated. The caller must then call rebuild
// and takeAll, which start from an empty ListState.
class ListUpdate {
 public:
  // recon().rows must exist by now, as it is dereferenced here.
  explicit ListUpdate(ListState& s) : s_(s), cache_(*recon().rows) {}

  void rebuild(const RowQuery& q) {
    int64_t gen = s_.gen;
    s_ = ListState{};
    // rev starts again from 0 after a rebuild, so a reader must compare gen before it trusts a
    // remembered rev.
    s_.gen = std::max(gen, gGen) + 1;
    gGen = s_.gen;
    s_.q = q;
    // Marks live in s_.marked as numbers, and a change of marks alone does not make it another
    // query.
    s_.q.marked.clear();
    Compiled c = compile(q.filter);
    s_.filter = std::move(c.filter);
    s_.error = std::move(c.error);
    if (s_.filter) {
      s_.byNumber = reads(*s_.filter, fid("frame.number"));
      s_.byMark = reads(*s_.filter, fid("frame.marked"));
    }
    s_.ignored = capNos(q.ignored);
    s_.marked = capNos(q.marked);
  }

  // False when the rows cannot follow without a rebuild.
  bool follow(const RowQuery& q) {
    std::set<int64_t> marked = capNos(q.marked);
    // With an empty ring, the listed rows up to W.capn count as trimmed.
    int64_t first = W.cap.empty() ? W.capn + 1 : W.cap.front().no;
    bool trims = !s_.rows.empty() && s_.rows.front().no < first;
    // A trim lowers the number of the remaining rows, which could change the verdict of any of
    // them.
    if (trims && s_.byNumber) return false;
    if (marked != s_.marked && s_.byMark) return false;
    bool changed = false;
    while (!s_.rows.empty() && s_.rows.front().no < first) {
      const ListRow& r = s_.rows.front();
      if (r.pass) {
        s_.shown.pop_front();
        --s_.sim[r.media];
      }
      // After ordinals 1 and 2 have gone, base is 2 and the row with ordinal 3 is number 1. r
      // refers to the front row, so it is read before the pop.
      s_.base = r.ord;
      s_.rows.pop_front();
    }
    // A frame lost after it was listed, or a mark set or taken away.
    for (auto& r : s_.rows) {
      // Relies on the trim above: a row older than the ring would give a null pointer here.
      const CaptureRecord* rec = capAt(r.no);
      bool dropped = rec->drop.has_value();
      bool mark = marked.count(r.no) > 0;
      if (dropped == r.dropped && mark == r.marked) continue;
      r.dropped = dropped;
      r.marked = mark;
      // Matches the value s_.rev takes at the end, so a reader that remembers revision 7 finds
      // changed rows by rev > 7.
      r.rev = s_.rev + 1;
      changed = true;
      // shown is an ordered queue fed at the back, so a changed verdict in the middle calls for a
      // rebuild.
      if (passOf(*rec, r) != r.pass) return false;
    }
    s_.marked = std::move(marked);
    if (changed) ++s_.rev;
    return true;
  }

  // Every record of the ring, sorted by time as buildRows does. When that
  // is not capture order the rows are rebuilt at every update.
  void takeAll() {
    std::vector<const CaptureRecord*> recs;
    for (auto& r : W.cap)
      if (atPoint(r, s_.q.point)) recs.push_back(&r);
    std::stable_sort(recs.begin(), recs.end(),
                     [](auto* x, auto* y) { return x->t != y->t ? x->t < y->t : x->no < y->no; });
    // Record 8 at time 40 sorts before record 7 at time 50, and that one step back sets mixed.
    for (size_t i = 1; i < recs.size(); ++i)
      if (recs[i]->no < recs[i - 1]->no) s_.mixed = true;
    for (auto* r : recs) add(*r);
    if (!W.cap.empty()) s_.last = W.cap.back().no;
    ++s_.rev;
  }

  // Takes the records after the last one looked at; false when one sorts
  // before a row already listed.
  bool take() {
    bool added = false;
    if (W.cap.empty()) return true;
    int64_t first = W.cap.front().no;
    // Turns a capture number into a ring index: with last = 120 and first = 101 it starts at 20,
    // record 121. If the ring has already moved past last, it starts at 0.
    for (size_t i = size_t(std::max<int64_t>(0, s_.last + 1 - first)); i < W.cap.size(); ++i) {
      const CaptureRecord& r = W.cap[i];
      // Set before the checks, so that a record skipped here is not looked at again.
      s_.last = r.no;
      if (!atPoint(r, s_.q.point) || s_.ignored.count(r.no)) continue;
      if (!s_.rows.empty()) {
        const CaptureRecord* prev = capAt(s_.rows.back().no);
        // Equal times are fine, since capture order breaks the tie.
        if (prev && prev->t > r.t) return false;
      }
      // add stands first because the other order would stop adding after the first success.
      added = add(r) || added;
    }
    if (added) ++s_.rev;
    return true;
  }

 private:
  bool add(const CaptureRecord& r) {
    if (s_.ignored.count(r.no)) return false;
    const RowCache::Entry& e = cached(cache_, r, stOf(r));
    if (!e.some) return false;
    {
      ListRow row;
      row.no = r.no;
      // An ordinal is used up only by a record that becomes a row, so ord - base counts without
      // gaps.
      row.ord = s_.next++;
      row.rev = s_.rev + 1;
      row.marked = s_.marked.count(r.no) > 0;
      row.dropped = r.drop.has_value();
      row.media = mediaOf(r, e.sim);
      // passOf reads the row's ordinal and mark, so they are set above.
      row.pass = passOf(r, row);
      if (row.pass) {
        s_.shown.push_back(row.ord);
        ++s_.sim[row.media];
      }
      s_.rows.push_back(row);
    }
    return true;
  }

  // Works on a copy of the cached fields, because the entry is shared with buildRows and must stay
  // free of number, mark and drop. scratch_ is reused to save allocations.
  bool passOf(const CaptureRecord& r, const ListRow& row) {
    if (!s_.filter) return true;
    if (s_.filter->empty) return true;
    const RowCache::Entry& e = cached(cache_, r, stOf(r));
    scratch_.v.assign(e.fs.v.begin(), e.fs.v.end());
    numberFields(scratch_, int(row.ord - s_.base), row.marked);
    dropField(scratch_, r);
    return passes(*s_.filter, scratch_);
  }

  ListState& s_;
  RowCache& cache_;
  FieldSet scratch_;
};

// Marks are left out: follow handles them row by row.
bool sameQuery(const RowQuery& a, const RowQuery& b) {
  return a.point == b.point && a.filter == b.filter && a.ignored == b.ignored && a.since == b.since;
}

}  // namespace

// Ordinals grow along the deque, which the binary search needs. A trimmed or not yet given ordinal
// yields nullptr.
const ListRow* ListState::find(int64_t ord) const {
  if (rows.empty() || ord < rows.front().ord || ord > rows.back().ord) return nullptr;
  auto it = std::lower_bound(rows.begin(), rows.end(), ord, [](const ListRow& r, int64_t x) { return r.ord < x; });
  return it != rows.end() && it->ord == ord ? &*it : nullptr;
}

// Indexes the ring by distance from its first number, which needs consecutive numbers; the last
// check gives nullptr if they are not.
const CaptureRecord* capAt(int64_t no) {
  if (W.cap.empty()) return nullptr;
  int64_t first = W.cap.front().no;
  if (no < first || no > W.cap.back().no) return nullptr;
  const CaptureRecord& r = W.cap[size_t(no - first)];
  return r.no == no ? &r : nullptr;
}

const ListState& listRows(const RowQuery& q) {
  sync();
  Recon& S = recon();
  if (!S.rows) S.rows = std::make_shared<RowCache>();
  if (!S.list) S.list = std::make_shared<ListState>();
  ListState& s = *S.list;
  ListUpdate u(s);
  bool fresh = s.gen == 0 || s.mixed || !sameQuery(s.q, q);
  // follow goes first, so that base is right when take numbers and filters new rows.
  if (!fresh && !(u.follow(q) && u.take())) fresh = true;
  if (fresh) {
    u.rebuild(q);
    u.takeAll();
  }
  return s;
}

}  // namespace velicora::analyzer
