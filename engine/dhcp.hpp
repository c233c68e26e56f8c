// DHCP: the client of every network card, the service of servers (and of
// access routers and video recorders), the pools of routers, and relays.
#pragma once

#include <optional>
#include <string>

#include "engine/ipv4.hpp"

namespace velicora::engine {

// ---- constants ----

constexpr double kDhcpRetry = 3000;  // between discoveries, and the wait for an ACK
constexpr int kDhcpTries = 3;
constexpr int kDhcpdCount = 50;      // a relayed range without its own count
constexpr int kPickScan = 4096;      // addresses a router pool looks at, at most

// ---- state ----

// The client state of a card (eth0 or a radio), or nullptr before the first start.
DhState* dhOf(Device& d, const std::string& ifn);
const DhState* dhOf(const Device& d, const std::string& ifn);
// The card asks for its address by DHCP.
bool dhcpWants(const Device& d, const std::string& ifn);
// The interface on which the server service answers.
std::string dhcpdIf(const Device& d);

// ---- reception ----

void dhcpRx(Device& d, const std::string& ifn, const PktPtr& pkt);
// The router server; false when it declines the packet.
bool dhcpsRx(Device& d, const std::string& ifn, const PktPtr& pkt);

// ---- client timers and starts ----

void dhcpStart(Device& d, const std::string& ifn = "eth0");
// A host just cabled (on `port`) or switched on asks for an address when it
// is set to DHCP and has none.
void dhcpOnCable(Device& d, const std::string& port);
void dhcpOnPower(Device& d, bool on);
// Every powered host on DHCP asks again (after loading or pasting).
void dhcpAll();
void dhcpRelease(Device& d);

// ---- senders ----

// A broadcast IP packet from an interface; ports follow the message kind.
bool dhcpSend(Device& d, const std::string& ifn, const Mac& dmac, uint32_t src, const DhcpMsg& msg);

// ---- router server ----

bool dhcpsCan(const Device& d);
// The block, created on first use.
DhcpsCfg& dhcpsOf(Device& d);
// The first enabled pool whose network holds the address.
const DhcpsPool* dhcpsPool(const Device& d, uint32_t addr);
std::optional<uint32_t> dhcpsPick(const Device& d, const DhcpsPool& pool, const Mac& mac, Ip avoid);

// ---- texts ----

// What the host's panel says about eth0's client.
std::string dhcpText(const Device& d);

}  // namespace velicora::engine
