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

}  // namespace
}  // namespace velicora::test
