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

std::optional<int> idAfter(std::string_view point, char c) {
  if (point.size() < 2 || point[0] != c) return std::nullopt;
  int v = 0;
  for (char ch : point.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(ch)) || v > 100000000) return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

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

std::vector<CaptureRecord> bpdus(double t0, double t1) {
  std::vector<CaptureRecord> out;
  treeFresh();
  t0 = std::max(t0, 0.0);
  for (auto& lp : W.links) {
    const Link& l = *lp;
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
      double phase = std::fmod(double(d->id) * 370 + double(portId) * 90, kBpduEvery);
      double first = std::ceil((t0 - phase) / kBpduEvery) * kBpduEvery + phase;
      // Counted in steps: at clock values beyond 2^53 ms adding 2000 would not move t.
      for (size_t k = 0; out.size() < kMaxBpdus; ++k) {
        double t = first + double(k) * kBpduEvery;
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

std::string rowKey(const CaptureRecord& r) {
  if (r.no > 0) return "n" + std::to_string(r.no);
  return fmt::format("s{}:{}:{}", r.link.value_or(0), r.a, base::jsNum(r.t));
}

namespace {

void dropField(FieldSet& fs, const CaptureRecord& r) {
  std::erase_if(fs.v, [](auto& x) { return x.first == fid("frame.dropped"); });
  if (r.drop) fs.add(fid("frame.dropped"), FVal::text(*r.drop));
}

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
    for (auto& b : bpdus(std::max(q.since, W.t - kBpduWindow), W.t))
      if (atPoint(b, q.point)) rs.synth.push_back(std::move(b));
    for (auto& b : rs.synth) recs.push_back(&b);
  }
  std::stable_sort(recs.begin(), recs.end(),
                   [](auto* x, auto* y) { return x->t != y->t ? x->t < y->t : x->no < y->no; });
  Compiled c = compile(q.filter);
  if (!c.filter) rs.error = c.error;
  rs.rows.reserve(recs.size());
  int n = 0;
  for (auto* r : recs) {
    std::string key = rowKey(*r);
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
