// The analyzer through the api: rows of a point, one frame's bytes and
// tree, filters, statistics, flows and the pcap file.
#include "api_fixture.hpp"

namespace velicora::test {
namespace {

struct AnalyzerOps : ApiFixture {
  int pc1 = 0, pc2 = 0, link = 0;
  // Two PCs on one cable, one ping between them.
  void SetUp() override {
    ApiFixture::SetUp();
    pc1 = add("pc");
    pc2 = add("pc");
    ok({{"op", "cfg"}, {"id", pc1}, {"path", {"ifs", "eth0", "ip"}}, {"value", "10.0.0.1"}});
    ok({{"op", "cfg"}, {"id", pc2}, {"path", {"ifs", "eth0", "ip"}}, {"value", "10.0.0.2"}});
    link = ok({{"op", "connect"}, {"a", pc1}, {"pa", "eth0"}, {"b", pc2}, {"pb", "eth0"}})["id"];
    ok({{"op", "ping"}, {"id", pc1}, {"dst", "10.0.0.2"}, {"count", 1}});
    ok({{"op", "advance"}, {"ms", 3000}});
  }
};

TEST_F(AnalyzerOps, RowsDissectAndFilter) {
  Json rows = ok({{"op", "anaRows"}, {"point", "l" + std::to_string(link)}})["rows"];
  ASSERT_EQ(rows.size(), 4u);  // ARP request and reply, echo, reply
  EXPECT_EQ(rows[0]["cols"]["proto"], "ARP");
  EXPECT_EQ(rows[2]["cols"]["info"], "Echo request TTL 128");
  EXPECT_EQ(rows[2]["conv"], "ip.addr == 10.0.0.1 and ip.addr == 10.0.0.2");

  Json d = ok({{"op", "dissect"}, {"no", rows[2]["no"]}});
  EXPECT_EQ(d["len"], 74);
  EXPECT_EQ(d["bytes"].get<std::string>().size(), 148u);
  EXPECT_EQ(d["tree"][2]["label"], "Internet Control Message Protocol · Echo (ping) request");
  EXPECT_EQ(d["tree"][2]["off"], 34);
  EXPECT_EQ(err({{"op", "dissect"}, {"no", 999}}), "non c'è un frame catturato con numero 999");

  Json f = ok({{"op", "filter"}, {"text", "icmp.type == 0 or arp.opcode == 1"}});
  EXPECT_EQ(f["valid"], true);
  EXPECT_EQ(f["frames"], Json::parse("[1, 4]"));
  Json bad = ok({{"op", "filter"}, {"text", "ip.ttl = 64"}});
  EXPECT_EQ(bad["valid"], false);
  EXPECT_EQ(bad["error"], "non capisco «64»: tra due condizioni serve and oppure or");
  // Ignored and marked rows, by key.
  Json marked = ok({{"op", "filter"}, {"text", "frame.marked"}, {"marked", {rows[3]["key"]}}, {"ignored", {rows[0]["key"]}}});
  EXPECT_EQ(marked["frames"], Json::parse("[3]"));
  EXPECT_EQ(marked["total"], 3);
}

TEST_F(AnalyzerOps, StatsFlowsAndPcap) {
  Json s = ok({{"op", "stats"}});
  EXPECT_EQ(s["frames"], 4);
  EXPECT_EQ(s["hierarchy"]["kids"][0]["name"], "Ethernet");
  EXPECT_EQ(s["conversations"][0]["filter"], "ip.addr == 10.0.0.1 and ip.addr == 10.0.0.2");
  Json fl = ok({{"op", "flows"}});
  ASSERT_EQ(fl["cols"].size(), 3u);
  EXPECT_EQ(fl["cols"][2], "Broadcast / multicast");
  EXPECT_EQ(fl["arrows"][0]["to"], 2);
  Json p = ok({{"op", "pcap"}, {"now", 1.7e12}});
  EXPECT_EQ(p["count"], 4);
  EXPECT_EQ(p["name"], "velicora-tutti.pcap");
  EXPECT_EQ(p["message"], "Salvati 4 frame in formato pcap");
  // The global header: magic, version 2.4, Ethernet.
  EXPECT_TRUE(p["data"].get<std::string>().starts_with("1MOyoQIABAAAAAAAAAAAAAAABAABAAAA"));
  Json none = ok({{"op", "pcap"}, {"filter", "tcp"}});
  EXPECT_EQ(none["message"], "Non c'è nessun frame da salvare.");
  Json fo = ok({{"op", "follow"}, {"no", 3}});
  EXPECT_EQ(fo["message"], "Seleziona prima un segmento TCP.");
  Json fields = ok({{"op", "anaFields"}})["fields"];
  ASSERT_EQ(fields.size(), 112u);
  EXPECT_EQ(fields[0], "frame.number");
  EXPECT_EQ(fields[111], "pop3");
  ok({{"op", "capClear"}});
  EXPECT_EQ(ok({{"op", "anaRows"}})["total"], 0);
}


TEST_F(AnalyzerOps, NamesFindAndTheRowMenu) {
  std::string pt = "l" + std::to_string(link);
  Json rows = ok({{"op", "anaRows"}, {"point", pt}, {"names", true}})["rows"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["sn"], "PC1");
  EXPECT_EQ(rows[0]["dn"], "Broadcast");
  EXPECT_EQ(rows[2]["sn"], "PC1");
  EXPECT_EQ(rows[2]["dn"], "PC2");
  EXPECT_EQ(rows[2]["pf"], "icmp");
  EXPECT_EQ(rows[2]["tcp"], false);
  EXPECT_FALSE(ok({{"op", "anaRows"}})["rows"][2].contains("sn"));  // names off
  EXPECT_EQ(ok({{"op", "anaRows"}})["banner"], Json::array());

  // Forward from the selection, backward wrapping, and a miss.
  Json f = ok({{"op", "anaFind"}, {"text", "ECHO"}, {"sel", rows[2]["key"]}});
  EXPECT_EQ(f["found"], true);
  EXPECT_EQ(f["n"], 4);
  EXPECT_EQ(f["key"], rows[3]["key"]);
  EXPECT_EQ(ok({{"op", "anaFind"}, {"text", "echo"}, {"sel", rows[2]["key"]}, {"back", true}})["n"], 4);
  EXPECT_EQ(ok({{"op", "anaFind"}, {"text", "pc2"}})["n"], 2);  // a name: the ARP reply comes from PC2
  Json miss = ok({{"op", "anaFind"}, {"text", "smtp"}});
  EXPECT_EQ(miss["found"], false);
  EXPECT_EQ(miss["message"], "«smtp» non compare in nessun frame dell'elenco.");
  // Only the rendered rows are searched: the last `limit` shown.
  EXPECT_EQ(ok({{"op", "anaFind"}, {"text", "arp"}, {"limit", 2}})["found"], false);
  EXPECT_EQ(err({{"op", "anaFind"}}), "manca il campo «text»");
}

TEST_F(AnalyzerOps, TheTimelineCard) {
  Json tl = ok({{"op", "stats"}})["timeline"];
  EXPECT_EQ(tl["sub"], "Tutti i frame del punto di cattura.");
  ASSERT_FALSE(tl["buckets"].empty());
  EXPECT_EQ(tl["step"], 100);  // four frames within half a second
  EXPECT_EQ(tl["caption"], "Frame per intervallo di 0,1 s · tempo dal primo frame mostrato");
  Json b = tl["buckets"][0];
  EXPECT_EQ(b["label"], b["a"].get<std::string>() + " s");
  EXPECT_EQ(b["tip"], "da " + b["a"].get<std::string>() + " a " + b["b"].get<std::string>() + " s · " +
                          std::to_string(b["n"].get<int>()) + " frame · " + b["vol"].get<std::string>());
  int most = 0, frames = 0;
  for (auto& x : tl["buckets"]) {
    most = std::max(most, x["n"].get<int>());
    frames += x["n"].get<int>();
  }
  EXPECT_EQ(frames, 4);
  EXPECT_GE(tl["top"].get<int>(), most);
  EXPECT_EQ(tl["top"].get<int>() % tl["ystep"].get<int>(), 0);
  Json one = ok({{"op", "stats"}, {"filter", "icmp.type == 0"}})["timeline"];
  EXPECT_EQ(one["sub"], "Solo i frame che passano il filtro.");
  EXPECT_EQ(one["none"], "Servono almeno due frame per disegnare l'andamento.");
  // With names on, an address of a device reads as its name and the address.
  Json named = ok({{"op", "stats"}, {"names", true}});
  EXPECT_EQ(named["conversations"][0]["a"], "PC1 (10.0.0.1)");
  EXPECT_EQ(named["conversations"][0]["filter"], "ip.addr == 10.0.0.1 and ip.addr == 10.0.0.2");
  std::set<std::string> ends;
  for (auto& e : named["endpoints"]) ends.insert(e["ip"]);
  EXPECT_EQ(ends, (std::set<std::string>{"PC1 (10.0.0.1)", "PC2 (10.0.0.2)"}));
}


// A page that sends what it holds gets only what changed; applied as the
// page applies it, the rows equal a fresh answer after each step.
TEST_F(AnalyzerOps, RowsSinceTheLastAnswer) {
  Json held, a;
  auto refresh = [&](Json req) {
    Json full = req;
    req["gen"] = a["gen"];
    req["rev"] = a["rev"];
    req["after"] = a["last"];
    Json d = ok(req);
    Json next = Json::array();
    int64_t shift = d["base"].get<int64_t>() - a["base"].get<int64_t>();
    for (auto& r : held) {
      if (r["no"] < d["first"]) continue;
      Json row = r;
      row["n"] = r["n"].get<int64_t>() - shift;
      for (auto& c : d["changed"])
        if (c["key"] == r["key"]) row = c;
      next.push_back(row);
    }
    for (auto& r : d["rows"]) next.push_back(r);
    Json fresh = ok(full);
    EXPECT_EQ(d["full"], false);
    EXPECT_EQ(next, fresh["rows"]);
    EXPECT_EQ(d["total"], fresh["total"]);
    EXPECT_EQ(d["banner"], fresh["banner"]);
    held = next;
    a = d;
    return d;
  };
  Json req{{"op", "anaRows"}, {"limit", 6}};
  a = ok(req);
  held = a["rows"];
  EXPECT_EQ(a["full"], true);
  ASSERT_EQ(held.size(), 4u);
  // Nothing new: nothing sent.
  Json same = refresh(req);
  EXPECT_EQ(same["rows"], Json::array());
  EXPECT_EQ(same["changed"], Json::array());
  // Two more pings: only their frames, and the window slides past six.
  ok({{"op", "ping"}, {"id", pc1}, {"dst", "10.0.0.2"}, {"count", 2}});
  ok({{"op", "advance"}, {"ms", 3000}});
  Json more = refresh(req);
  EXPECT_EQ(more["rows"].size(), 4u);
  EXPECT_EQ(held.front()["n"], 3);
  // A mark: that row alone.
  req["marked"] = {held[1]["key"]};
  Json marked = refresh(req);
  EXPECT_EQ(marked["rows"], Json::array());
  ASSERT_EQ(marked["changed"].size(), 1u);
  EXPECT_EQ(marked["changed"][0]["marked"], true);
  // Another answer (another filter) in between: the page's next one is whole.
  ok({{"op", "anaRows"}, {"filter", "arp"}});
  req["gen"] = a["gen"];
  req["rev"] = a["rev"];
  req["after"] = a["last"];
  EXPECT_EQ(ok(req)["full"], true);
}

}  // namespace
}  // namespace velicora::test
