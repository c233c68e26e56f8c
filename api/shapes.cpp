// Records that several answers share, named for the page's types.
#include "api/meta.hpp"

namespace velicora::api {

// Pairs record names with texts that describe their JSON fields, and hands the whole table out by
// reference. The texts refer to one another by name: Project lists Link and Note, Judged lists
// GoalResult, AnaRow uses Cols, while ProtoShare and TreeRow name themselves to describe nesting.
// A record renamed here must therefore be renamed in the texts that mention it. The texts are
// plain strings that the compiler cannot compare with the code building the answers. The fields of
// Ftpd, for example, are filled by svcFormJson in api/svc_ops.cpp, so a key changed there has to
// be changed here too.
const std::vector<ShapeText>& shapeTexts() {
  // Built on the first call and kept for the life of the program; C++ makes that first
  // initialisation happen once even if two threads arrive together. Long texts are split into
  // adjacent literals, which the compiler joins with nothing between them, so a piece that breaks
  // after a comma carries its own trailing space. A comma placed between two pieces would make
  // them separate strings, and the entry would stop being one name with one text.
  static const std::vector<ShapeText> k = {
      {"Frame", "{type: str, src: str, dst: str, vlan?: int, hops?: int, proto: str, info: str}"},
      {"LinkEnd", "{dev: int, name: str, port: str, short: str}"},
      {"Link", "{id: int, a: {dev: int, port: str}, b: {dev: int, port: str}, *: any}"},
      {"Note",
       "{id: int, kind: 'label'|'box'|'shape', x: num, y: num, w: num, h: num, text: str, color: str, "
       "front: bool, shape?: str, rot?: num, group?: bool, bg?: str, *: any}"},
      {"Pos", "{id: int, x: num, y: num}"},
      {"Told", "{id: int, message: str, bad: bool}"},
      {"SpecRow", "{label: str, shown: str, key: str}"},
      {"SpecForm", "{key: str, label: str, value: str, choices: [str, str][]}[]"},
      {"DeviceType", "{key: str, kind: str, vendor: str, brand: str, pre: str, ports: str[], *: any}"},
      {"Cfg", "{hostname: str, ifs: {*: any}, *: any}"},
      {"Device",
       "{id: int, type: str, x: num, y: num, cfg: Cfg, kind: str, vendor: str, os?: str, "
       "ports: str[], macs: {*: str}, ttl: int, powered: bool, diag: str[], upT: num, arp: {ip: str, "
       "mac: str, ifn: str}[], mac: {vlan: int, mac: str, port: str}[], blocked: str[], "
       "leases: {mac: str, ip: str}[], io: {rx: num, tx: num, rxw: num, txw: num}, notices: {t: num, "
       "text: str}[], spec?: SpecRow[], canEditPorts: bool, routes: {type: str, net: str, len: int, "
       "gw: str|null, ifn: str, metric?: int}[], dh: any, tcp: any[], stp?: any, chan?: any, "
       "chanInfo?: any[], errdis?: any[], psecSt?: any, psec?: any, pio?: any, collN?: int, cd?: any, "
       "radios?: any[], radio?: any, natt?: any, fwst?: any[], rip?: any[], ospfNbrs?: any[], "
       "lsdb?: any[], ospfRoutes?: any[], rid?: str, dnsCache?: {type: str, name: str, value: str, t: num, left: num}[]}"},
      {"Project",
       "{app: str, v: int, nextId: int, devs: {id: int, type: str, x: num, y: num, cfg: Cfg, "
       "*: any}[], links: Link[], notes: Note[], *: any}"},
      {"TermOut", "{out: str, prompt: str, busy: bool, secret: bool}"},
      {"UnState", "{undo: bool, redo: bool}"},
      {"Mailc", "{addr: str, user: str, pass: str, smtp: str, incoming: str, proto: str, *: any}"},
      {"AclView",
       "{lists: {name: str, std: bool, miss: int, rules: {text: str, hits: int}[]}[], bind: {*: any}, "
       "bindable: str[], defList: str}"},
      {"NatView",
       "{out: any[], ins: str[], mode: str|null, acl: str|null, pool: any, stat: any[], fwd: any[], "
       "recent: any[], home: bool, fail: int}"},
      {"FwView",
       "{def: str, rules: {act: str, proto: str, hits: int, off: bool, *: any}[], zones: {*: str}, "
       "strict: bool, disabled: bool, live: int}"},
      {"L3View",
       "{on: bool, can: bool, svis: {ifn: str, vlan: int, *: any}[], routes: {net: str, gw: str}[]}"},
      {"Tab", "'pannello'|'config'|'term'|'cheat'|'browser'|'posta'"},
      {"DevItem",
       "'pannello'|'term'|'config'|'risorse'|'browser'|'posta'|'cable'|'ping'|'anaDev'|'anaCell'|'radio'|"
       "'off'|'on'|'restart'|'fault'|'rename'|'duplicate'|'copy'|'remove'|'sep'"},
      {"LampKind", "'fault'|'off'|'warn'|'ok'"},
      {"Lamp", "{lamp: LampKind, tip: str, diag: str[]}"},
      {"GoalArg", "'dev'|'ifn'|'port'|'net'|'target'|'peer'|'vlan'|'via'|'flag'|'text'|'ip'|'tcpPort'|'url'|'proto'"},
      {"Goal", "{kind: str, text: str, *: any}"},
      {"GoalResult", "{at: int, kind: str, text: str, met: bool, why: str}"},
      {"Judged", "{results: GoalResult[], met: int, total: int, progress: str}"},
      {"ProtoShare",
       "{name: str, frames: int, bytes: int, vol: str, pct: num, share: str, kids: ProtoShare[]}"},
      {"TreeRow", "{label: str, off: int, len: int, kids?: TreeRow[]}"},
      // What the jobs of `ping` and `traceroute` hold in `result`.
      {"PingResult",
       "{sent: int, received: int, replies: {seq: int, from?: str, ttl?: int, ms?: num, err?: str}[]}"},
      {"TraceResult", "{hops: {hop: int, timeout?: bool, from?: str, ms?: num, unreach?: bool}[]}"},
      {"Cols", "{src: str, dst: str, proto: str, info: str}"},
      {"AnaRow",
       "{n: int, key: str, no: int, t: num, len: int, cols: Cols, sim: bool, marked: bool, drop?: str, "
       "conv: str, pf: str, tcp: bool, sn?: str, dn?: str}"},
      {"Ftpd", "{on: bool, anon: bool, users: str, tree: str, free: str, capacity: str}"},
  };
  // No copy is made: callers share the one static table, so the reference stays valid after the
  // return and the entries cannot be changed through it.
  return k;
}

}  // namespace velicora::api
