/*
 * Holds the table of operations and runs JSON requests against it. callLine parses one text and
 * writes the answer back as text; between the two, call finds the row by the `op` field, runs its
 * handler and adds `ok` to what it returns. Handlers marked Fx::edit go through edited, which
 * watches the world's change hook to learn whether anything really changed. The argument readers
 * at the end serve the handlers: they throw a Refusal for a missing or ill-typed field, and call
 * turns it into an answer with `ok` false. The table also feeds opDescribe.
 */
#include "api/api.hpp"

#include <cmath>
#include <fmt/format.h>

#include "base/jsonfield.hpp"
#include "api/analyzer_ops.hpp"
#include "api/editor_ops.hpp"
#include "api/filt_ops.hpp"
#include "api/goal_ops.hpp"
#include "api/inspector_ops.hpp"
#include "api/meta.hpp"
#include "api/l3_ops.hpp"
#include "api/l2_ops.hpp"
#include "api/page_ops.hpp"
#include "api/project_ops.hpp"
#include "api/svc_ops.hpp"
#include "api/radio_ops.hpp"
#include "api/term_ops.hpp"
#include "api/undo_ops.hpp"
#include "api/web_ops.hpp"
#include "api/world_ops.hpp"
#include "base/jsontext.hpp"
#include "engine/world.hpp"
#include "project/undo.hpp"

namespace velicora::api {

namespace {

// These words are part of the `describe` answer, whose type in the table lists the same five: a
// new effect has to be added to the enum, here and in that type text.
const char* fxName(Fx fx) {
  // The switch has no default label, so a compiler that checks enum switches can warn when an
  // effect is added and not handled. The return after it covers a value outside the enum.
  switch (fx) {
    case Fx::none: return "none";
    case Fx::edit: return "edit";
    case Fx::sim: return "sim";
    case Fx::replace: return "replace";
    case Fx::history: return "history";
  }
  return "none";
}

// The table's metadata for the generator of the page's types.
Json opDescribe(const Json&) {
  // Walks the same table this handler is itself a row of, so the answer describes `describe` too.
  // The type texts are parsed afresh on each request, which means that a malformed one shows up
  // here and not when the op itself is called.
  Json list = Json::array();
  for (auto& op : ops())
    list.push_back(Json{{"name", op.name},
                        {"fx", fxName(op.fx)},
                        {"args", tyJson(parseTy(op.args))},
                        {"answer", tyJson(parseTy(op.answer))}});
  Json named = Json::object();
  // Type texts refer to shared records by name, such as "Device" or "Pos[]". This map gives each
  // name its definition once, so the ops above needn't repeat it.
  for (auto& [name, t] : shapes()) named[name] = tyJson(t);
  return Json{{"ops", list}, {"shapes", named}};
}

}  // namespace

// One row per op: name, handler, effect, the request's type text and the
// answer's (api/meta.hpp; shared records are named in api/shapes.cpp). The
// page's types are generated from these rows, and tests/api/op_meta_test
// checks every answer and argument reader against them.
const std::vector<Op>& ops() {
  // Built on the first call and kept until the program ends, so pointers and references to rows
  // stay good. Being local to the function, it doesn't depend on the order in which other files
  // set up their globals. Names must be unique, because opNamed stops at the first match. Running
  // an op uses only the name, the handler and the effect: the two type texts are not checked
  // against a request here, so a handler must read and check its own arguments, and a changed
  // argument must be changed in both places.
  static const std::vector<Op> kOps = {
      {"reset", opReset, Fx::replace, "{}", "{}"},
      {"catalogue", opCatalogue, Fx::none, "{}", "{count: int, types: DeviceType[], groups: {key: str, name: str}[]}"},
      {"addDevice", opAddDevice, Fx::edit,
       "{type: str, x: num, y: num, spec?: {*: str}|null, hw?: {*: str}|null}",
       "{id: int, hostname: str}"},
      {"removeDevice", opRemoveDevice, Fx::edit, "{id: int}", "{}"},
      {"connect", opConnect, Fx::edit,
       "{a: int, pa: str, b: int, pb: str, media?: 'fiber'|'cross'|''}",
       "{id: int}"},
      {"removeLink", opRemoveLink, Fx::edit, "{id: int}", "{}"},
      {"rename", opRename, Fx::edit, "{id: int, name: str}", "{hostname: str}"},
      {"power", opPower, Fx::edit, "{id: int, on: bool, fault?: bool}", "{powered: bool}"},
      {"device", opDevice, Fx::none, "{id: int}", "Device"},
      {"devices", opDevices, Fx::none, "{}",
       "{devices: {id: int, type: str, hostname: str, kind: str, vendor: str, x: num, y: num, "
       "powered: bool}[]}"},
      {"links", opLinks, Fx::none, "{}", "{links: Link[]}"},
      // `ms` for a span of simulated time, or `elapsed` real ms of a display
      // frame with the time controls as they stand
      {"advance", opAdvance, Fx::sim,
       "{ms?: num, frame?: bool, elapsed?: num, running?: bool, speed?: num, stepTo?: num, stepSpan?: num}",
       "{t: num, stepDone?: bool}"},
      {"stepTarget", opStepTarget, Fx::none, "{}", "{t: num|null}"},
      {"events", opEvents, Fx::none, "{since?: num}",
       "{events: {n: int, t: num, at: str, from: str, proto: str, info: str, status: str, note: str, "
       "fr: Frame}[], last: int}"},
      {"captures", opCaptures, Fx::none, "{since?: num}",
       "{captures: {no: int, t: num, media: str, a: int, ap: str, dt?: num, link?: int, radio?: any, "
       "b: int|null, bp: str|null, fr?: Frame, sat?: {orbit: str, ms: num, rtt: num}, mgmt?: str, "
       "info?: str, sta?: any, ifn?: str, drop?: str}[], last: int}"},
      {"flights", opFlights, Fx::none, "{}",
       "{flights: {id: int, from: int, to: int, t0: num, t1: num, fr: Frame, link: int|null, "
       "radio?: bool}[], t: num}"},
      {"spec", opSpec, Fx::edit, "{id: int, spec?: {*: str}|null}",
       "{spec: {*: str}, rows: SpecRow[], ttl: int}"},
      {"hw", opHw, Fx::edit, "{id: int, hw?: {*: str}|null}",
       "{hw: {*: str}, rows: SpecRow[], form: SpecForm}"},
      {"placeForm", opPlaceForm, Fx::none, "{type: str}", "{hw: SpecForm|null, spec: SpecForm|null}"},
      {"addPort", opAddPort, Fx::edit, "{id: int}", "{port: str}"},
      {"removePort", opRemovePort, Fx::edit, "{id: int, port: str}", "{}"},
      {"options", opOptions, Fx::edit,
       "{loss?: bool, cable?: bool, coll?: bool, logRouting?: bool}",
       "{loss: bool, cable: bool, coll: bool, logRouting: bool}"},
      {"ping", opPing, Fx::sim, "{id: int, dst: str, count?: int, size?: int}", "{job: int}"},
      {"traceroute", opTraceroute, Fx::sim, "{id: int, dst: str}", "{job: int}"},
      {"httpGet", opHttpGet, Fx::sim,
       "{id: int, url: str, method?: str, body?: str, user?: str, pass?: str}",
       "{job: int}"},
      {"job", opJob, Fx::none, "{job: int}", "{done: bool, result: any}"},
      {"cancel", opCancel, Fx::sim, "{job: int}", "{}"},
      {"dhcpRenew", opDhcpRenew, Fx::sim, "{id: int, ifn?: str}", "{}"},
      {"send", opSend, Fx::sim, "{id: int, port: str, frame: any}", "{sent: bool}"},
      {"setLoss", opSetLoss, Fx::edit, "{link: int, pct: num|null}", "{loss: num, forced: bool}"},
      {"media", opMedia, Fx::edit, "{link: int, media: str}", "Link"},
      {"psecReset", opPsecReset, Fx::edit, "{id: int, port: str}", "{psec: any}"},
      {"cfg", opCfg, Fx::edit, "{id: int, path: (str|int)[], value?: any}", "{value: any}"},
      {"serialize", opSerialize, Fx::none, "{}", "{record: Project}"},
      {"load", opLoad, Fx::replace, "{record: any}", "{}"},
      {"fileText", opFileText, Fx::none, "{kind?: 'progetto'|'cablaggio', salvato: str}", "{text: str}"},
      {"read", opRead, Fx::none, "{text: str, name?: str}",
       "{err?: str, kind?: str, body?: any, altered?: bool, newer?: bool, head?: any, legacy?: bool}"},
      {"check", opCheck, Fx::none, "{text: str, name?: str}", "{text: str, fine: bool}"},
      {"open", opOpen, Fx::replace,
       "{text: str, name?: str, accept?: bool, now?: str, tz?: int}",
       "{confirm?: bool, dialog?: {title: str, text: str, note: str, cancel: str, confirm: str}, "
       "opened?: bool, kind?: str, notice?: str, error?: bool, fileName?: str|null}"},
      {"canon", opCanon, Fx::none, "{value: any}", "{text: str}"},
      {"sum", opSum, Fx::none, "{value: any}", "{sum: str}"},
      {"verCmp", opVerCmp, Fx::none, "{a?: str, b?: str}", "{cmp: int}"},
      {"editorInfo", opEditorInfo, Fx::none, "{}",
       "{colors: str[], shapes: {key: str, name: str, w: num, h: num}[], cables: {key: str, "
       "name: str, cls: str}[]}"},
      {"example", opExample, Fx::replace, "{}", "{pick: int}"},
      {"hasWork", opHasWork, Fx::none, "{text: str}", "{work: bool}"},
      {"notes", opNotes, Fx::none, "{}", "{notes: Note[]}"},
      {"noteAdd", opNoteAdd, Fx::edit,
       "{kind: str, x: num, y: num, shape?: str, text?: str}",
       "{note: Note}"},
      {"noteSet", opNoteSet, Fx::edit, "{id: int, *: any}", "{note: Note}"},
      {"noteRemove", opNoteRemove, Fx::edit, "{id: int}", "{}"},
      {"noteDup", opNoteDup, Fx::edit, "{id: int}", "{note: Note}"},
      {"noteRotate", opNoteRotate, Fx::edit, "{id: int, deg: num, shift?: bool}", "{note: Note}"},
      {"groupItems", opGroupItems, Fx::none, "{id: int}", "{devs: int[], notes: int[]}"},
      {"groupSel", opGroupSel, Fx::edit, "{devs?: int[]}", "Told"},
      {"groupMake", opGroupMake, Fx::edit, "{id: int}", "Told"},
      {"groupDelete", opGroupDelete, Fx::edit, "{id: int, content?: bool}", "{devs: int, notes: int}"},
      {"dragSet", opDragSet, Fx::none,
       "{devs?: int[], notes?: int[], alt?: bool}",
       "{devs: Pos[], notes: Pos[]}"},
      {"placeItems", opPlaceItems, Fx::edit, "{devs?: Pos[], notes?: Pos[], done?: bool}", "{}"},
      {"align", opAlign, Fx::edit, "{axis: str, devs?: int[], notes?: int[]}", "{}"},
      {"duplicate", opDuplicate, Fx::edit, "{id: int}", "{id: int, hostname: str, message: str}"},
      {"removeItems", opRemoveItems, Fx::edit, "{links?: int[], notes?: int[], devs?: int[]}", "{}"},
      {"tidy", opTidy, Fx::edit, "{labels?: any}",
       "{moved: int, message: str, bad: bool, before: Pos[], after: Pos[]}"},
      {"tidyUndo", opTidyUndo, Fx::edit, "{before: Pos[], after: Pos[]}", "{message: str}"},
      {"portMenu", opPortMenu, Fx::none, "{id: int, kind?: str, media?: str, from?: int}",
       "{error?: str, title?: str, mediaChoice?: bool, ports?: {port: str, short: str, note: str, "
       "disabled: bool, peer?: str}[]}"},
      {"cableFirst", opCableFirst, Fx::none,
       "{id: int, port: str, kind?: str, media?: str}",
       "{hint: str, media: str}"},
      {"cable", opCable, Fx::edit, "{a: int, b: int, pa: str, pb: str, kind?: str, media?: str}", "Told"},
      {"linkInfo", opLinkInfo, Fx::none, "{id: int}",
       "{id: int, title: str, a: LinkEnd, b: LinkEnd, media: str|null, cross: bool, lossLine: str, "
       "forced: bool}"},
      {"linkCross", opLinkCross, Fx::edit, "{id: int, cross: bool}", "{message: str, bad: bool}"},
      {"tableInfo", opTableInfo, Fx::none, "{}",
       "{devs: {id: int, ip: str, lamp: LampKind, tip: str, diag: str[]}[], links: {id: int, a: str, "
       "b: str, aUp: bool, bUp: bool}[]}"},
      {"ifaces", opIfaces, Fx::none, "{id: int}",
       "{id: int, rows: {port: str, short: str, ip: str, up: bool, mac: str, cls: str, peer?: str, "
       "peerId?: int, peerPort?: str, link?: bool}[], dhcp: bool, powered: bool, fault: bool, "
       "power: bool, gw: str}"},
      {"pdu", opPdu, Fx::none, "{n?: num, flight?: num}",
       "{title: str, t: num, tail: str, bad: bool, rows: {k: str, v: str}[]}"},
      {"term", opTerm, Fx::edit, "{line: str, id: int}", "TermOut"},
      {"termState", opTermState, Fx::none, "{id: int, open?: bool}",
       "{cli: bool, off?: str[], term?: bool, buf?: str, prompt?: str, busy?: bool, hist?: str[], "
       "secret?: bool}"},
      {"termKey", opTermKey, Fx::none, "{key: str, id: int}",
       "{out: str, prompt: str, busy: bool, secret: bool, cleared: bool}"},
      {"termRestore", opTermRestore, Fx::none,
       "{buf: str, hist: str[], type?: str, id: int}",
       "{restored: bool, buf: str, prompt: str}"},
      {"cheat", opCheat, Fx::none, "{id: int}",
       "{key: str, intro: str, snippets: {title: str, script: str}[], helpTitle: str, help: str[]}"},
      {"script", opScript, Fx::edit, "{lines: str[], id: int}",
       "{out: str, prompt: str, busy: bool, secret: bool, pending: int}"},
      {"realTime", opRealTime, Fx::sim, "{ms: num}", "{scripts: int}"},
      {"inspect", opInspect, Fx::none, "{id: int}",
       "{...Device, form: {ifs: {*: any}, gw: str, dns: str, dhcp: bool, routes: any[], "
       "vlans: {vid: str, name: str}[], stp: str, mailc?: Mailc, dhcpd?: {on: bool, start: str, "
       "count: str, gw: str, dns: str, relay: str}, httpd?: {on: bool, html: str}, dnsd?: {on: bool, "
       "records: str, ddns: bool}, ftpd?: Ftpd, maild?: {on: bool, domain: str, users: str, boxes: {*: any}}}, "
       "forms: str[], sockets: {port: str, short: str, cls: str, admin: bool, up: bool, link?: int, "
       "peer?: {id: int, name: str, port: str}}[], specForm?: SpecForm}"},
      {"devViews", opDevViews, Fx::none, "{id: int}", "{tabs: Tab[], menu: {key: DevItem, off?: bool}[]}"},
      {"hostForm", opHostForm, Fx::edit, "{id: int, dhcp?: bool, ip?: str, mask?: str, gw?: str, dns?: str}",
       "{dhcp: bool, ip?: str, len?: int, warning?: str}"},
      {"ifForm", opIfForm, Fx::edit,
       "{id: int, port: str, ip?: str, mask?: str, up?: bool}",
       "{ip: str, len: int, up: bool}"},
      {"swPortForm", opSwPortForm, Fx::edit,
       "{id: int, port: str, mode: str, vlan?: str, trunk?: str}",
       "{mode: str, pvid: int, allowed: str}"},
      {"vlanForm", opVlanForm, Fx::edit,
       "{id: int, vid?: str, remove?: bool, name?: str}",
       "{vlans: {*: any}}"},
      {"stpForm", opStpForm, Fx::edit, "{id: int, prio?: str}", "{prio: int}"},
      {"psecForm", opPsecForm, Fx::edit,
       "{id: int, port: str, on: bool, max?: str, viol?: str}",
       "{on: bool}"},
      {"routeForm", opRouteForm, Fx::edit,
       "{id: int, net?: str, mask?: str, gw?: str, remove?: bool}",
       "{routes: {net: str, len: int, gw: str}[]}"},
      {"dhcpdForm", opDhcpdForm, Fx::edit,
       "{id: int, on: bool, start?: str, count?: str, gw?: str, dns?: str, relay?: str}",
       "{message: str, dhcpd: any}"},
      {"unBegin", opUnBegin, Fx::none, "{now: num, own?: bool, repeat?: bool}", "UnState"},
      {"unInput", opUnInput, Fx::none, "{now: num}", "{}"},
      {"unTouch", opUnTouch, Fx::none, "{now: num}", "UnState"},
      {"unState", opUnState, Fx::none, "{}", "UnState"},
      {"unReset", opUnReset, Fx::none, "{}", "UnState"},
      {"unUndo", opUnUndo, Fx::history, "{}", "{undo: bool, redo: bool, done: bool, message: str}"},
      {"unRedo", opUnRedo, Fx::history, "{}", "{undo: bool, redo: bool, done: bool, message: str}"},
      {"clipCopy", opClipCopy, Fx::none,
       "{view: 'tav'|'rk'|'cb', devs?: int[], notes?: int[]}",
       "{message: str}"},
      {"clipHas", opClipHas, Fx::none, "{view: 'tav'|'rk'|'cb'}", "{full: bool}"},
      {"clipPaste", opClipPaste, Fx::edit,
       "{view: 'tav'|'rk'|'cb', x?: num, y?: num}",
       "{devs: int[], notes: int[], message: str}"},
      {"rfName", opRfName, Fx::none, "{name?: str}", "{name: str, ext: str, mime: str, tipo: str}"},
      {"autoText", opAutoText, Fx::none, "{prev?: str}", "{text: str, work: bool, write: bool, move: bool}"},
      {"filt", opFilt, Fx::none, "{id: int}",
       "{acl?: AclView, nat?: NatView, ifs: str[], fw?: FwView, l3?: L3View}"},
      {"fwForm", opFwForm, Fx::edit,
       "{id: int, what: str, act?: str, proto?: str, src?: str, dst?: str, port?: str, from?: str, "
       "to?: str, i?: int, def?: str, ifn?: str, zone?: str, on?: bool}",
       "FwView"},
      {"aclForm", opAclForm, Fx::edit,
       "{id: int, what: str, list?: str, act?: str, proto?: str, src?: str, dst?: str, port?: str, "
       "est?: bool, i?: int, ifn?: str, dir?: str}",
       "AclView"},
      {"natForm", opNatForm, Fx::edit,
       "{id: int, what: str, ifn?: str, side?: str, overload?: bool, i?: int, proto?: str, "
       "port?: str, toPort?: str}",
       "NatView"},
      {"l3Form", opL3Form, Fx::edit,
       "{id: int, what: str, on?: bool, vlan?: str, addr?: str, ifn?: str, net?: str, gw?: str, "
       "remove?: bool}",
       "L3View"},
      {"ftpdForm", opFtpdForm, Fx::edit, "{id: int, on: bool, anon?: bool, users?: str, tree?: str}",
       "{message: str, ftpd: Ftpd}"},
      {"httpdForm", opHttpdForm, Fx::edit, "{id: int, on: bool, html?: str}",
       "{message: str, httpd: {on: bool, html: str}}"},
      {"dnsdForm", opDnsdForm, Fx::edit,
       "{id: int, on: bool, records?: str, ddns?: bool}",
       "{message: str, dnsd: {on: bool, records: {name: str, type: str, value: str}[], *: any}}"},
      {"maildForm", opMaildForm, Fx::edit,
       "{id: int, on: bool, domain?: str, users?: str}",
       "{message: str, maild: {on: bool, domain: str, users: {user: str, pass: str}[], *: any}}"},
      {"mailcForm", opMailcForm, Fx::edit,
       "{id: int, proto?: str, addr?: str, user?: str, pass?: str, smtp?: str, incoming?: str}",
       "{mailc: Mailc}"},
      {"dnsLookup", opDnsLookup, Fx::sim, "{id: int, name: str, type?: str}", "{job: int}"},
      {"mailSend", opMailSend, Fx::sim, "{id: int, to?: str, subject?: str, body?: str}", "{job: int}"},
      {"mailFetch", opMailFetch, Fx::sim, "{id: int}", "{job: int}"},
      {"radioScan", opRadioScan, Fx::none, "{id: int, kind?: str, ifn?: str}",
       "{ifn: str, networks: any[], empty?: str}"},
      {"radioInfo", opRadioInfo, Fx::none, "{id: int}",
       "{id: int, name: str, airplane: bool, rb: {pos: str|null, dbm: bool}, kind?: str, range?: num, "
       "stations?: any[], max?: int, wifi?: {*: any}, cell?: {*: any}, radios?: {ifn: str, kind: str, "
       "on: bool, *: any}[], radd?: {on: bool, secret: str, users: str, count: int, log: {t: num, "
       "ap: str, sta: str, user: str, ok: bool, why: str}[]}}"},
      {"wifiForm", opWifiForm, Fx::edit,
       "{id: int, ssid?: str, sec?: str, pass?: str, radIp?: str, radSecret?: str, mgmtIp?: str, "
       "mgmtMask?: str, mgmtGw?: str, band?: str, channel?: str, power?: str, vlan?: str, nets?: str}",
       "{message: str}"},
      {"cellForm", opCellForm, Fx::edit,
       "{id: int, operator?: str, start?: str, count?: str, mask?: str, gw?: str, dns?: str, "
       "band?: str, power?: str, apn?: str, techs?: any}",
       "{message: str}"},
      {"staWifiForm", opStaWifiForm, Fx::edit,
       "{id: int, ifn?: str, ssid?: str, pass?: str, user?: str, dhcp?: bool, ip?: str, mask?: str, "
       "gw?: str, dns?: str}",
       "{message: str}"},
      {"staCellForm", opStaCellForm, Fx::edit,
       "{id: int, ifn?: str, operator?: str, apn?: str, mode?: str}",
       "{message: str}"},
      {"airplane", opAirplane, Fx::edit, "{id: int, on: bool}", "{airplane: bool}"},
      {"radioBadge", opRadioBadge, Fx::edit, "{id: int, dbm?: bool, pos?: str}", "{dbm: bool}"},
      {"raddForm", opRaddForm, Fx::edit, "{id: int, on: bool, secret?: str, users?: str}", "{message: str}"},
      {"coverage", opCoverage, Fx::none, "{}",
       "{tx: any[], sta: {id: int, ifn: str, kind: str, on: bool, dbm: bool, assoc: any}[]}"},
      {"diagnose", opDiagnose, Fx::none, "{id: int}", "Lamp"},
      {"lamps", opLamps, Fx::none, "{}", "{lamps: {id: int, lamp: LampKind, tip: str, diag: str[]}[]}"},
      {"goalKinds", opGoalKinds, Fx::none, "{}",
       "{kinds: {key: str, label: str, params: {key: str, label: str, arg: GoalArg, optional: bool}[]}[]}"},
      {"goals", opGoals, Fx::none, "{}", "{goals: {at: int, text: str, goal: Goal}[]}"},
      {"goalText", opGoalText, Fx::none, "{goal: any}", "{text: str}"},
      {"goalAdd", opGoalAdd, Fx::edit, "{goal: any}", "{at: int}"},
      {"goalSet", opGoalSet, Fx::edit, "{at: int, goal: any}", "{}"},
      {"goalRemove", opGoalRemove, Fx::edit, "{at: int}", "{}"},
      {"goalPicks", opGoalPicks, Fx::none, "{}",
       "{devs: {name: str, kind: str, ifs: str[], ports: str[]}[], nets: str[], addrs: str[]}"},
      {"goalsEval", opGoalsEval, Fx::none, "{settle?: num, inPlace?: bool, goals?: any[]}", "Judged"},
      {"grade", opGrade, Fx::replace,
       "{text: str, name?: str, settle?: num, goals: any[]}",
       "{file: str, error?: str, results?: GoalResult[], met?: int, total?: int, progress?: str}"},
      {"anaRows", opAnaRows, Fx::none,
       "{point?: str, filter?: str, ignored?: str[], marked?: str[], since?: num, limit?: int, names?: bool, "
       "gen?: int, rev?: int, after?: int}",
       "{rows: AnaRow[], changed: AnaRow[], full: bool, gen: int, rev: int, base: int, first: int, "
       "total: int, shown: int, point: str, last: int, t0: num, t: num, banner: str[]}"},
      {"anaFind", opAnaFind, Fx::none,
       "{point?: str, filter?: str, ignored?: str[], marked?: str[], since?: num, text: str, sel?: str, "
       "back?: bool, limit?: int}",
       "{found: bool, message?: str, key?: str, no?: int, n?: int}"},
      {"dissect", opDissect, Fx::none, "{no: int}",
       "{no: int, bytes: str, len: int, tree: TreeRow[], cols: Cols, sim: bool, conv: str}"},
      {"filter", opFilter, Fx::none,
       "{text: str, check?: bool, point?: str, filter?: str, ignored?: str[], marked?: str[], "
       "since?: num}",
       "{valid: bool, empty?: bool, frames?: int[], nos?: int[], total?: int, error?: str}"},
      {"stats", opStats, Fx::none,
       "{point?: str, filter?: str, ignored?: str[], marked?: str[], since?: num, names?: bool}",
       "{frames: int, bytes: int, dur: num, dropped: int, tiles: {label: str, value: str}[], "
       "timeline: {sub: str, none?: str, step?: num, from?: num, ystep?: num, top?: num, caption?: str, "
       "buckets: {n: int, bytes: int, vol: str, a: str, b: str, tip: str, label?: str}[]}, "
       "hierarchy: ProtoShare, conversations: {a: str, b: str, ab: int, ba: int, bytes: int, "
       "vol: str, dur: str, filter: str}[], endpoints: {ip: str, sent: int, received: int, "
       "bytes: int, vol: str, filter: str}[]}"},
      {"flows", opFlows, Fx::none,
       "{point?: str, filter?: str, ignored?: str[], marked?: str[], since?: num}",
       "{cols: str[], arrows: {n: int, from: int, to: int, label: str, time: str, drop: bool}[], "
       "note: str}"},
      {"follow", opFollow, Fx::none,
       "{no: int, point?: str, filter?: str, ignored?: str[], marked?: str[], since?: num}",
       "{found: bool, message: str, parts: {n: int, client: bool, head: str, text: str}[], "
       "count?: int, filter?: str, none?: str}"},
      {"pcap", opPcap, Fx::none,
       "{point?: str, filter?: str, ignored?: str[], marked?: str[], since?: num, now?: num}",
       "{data: str, count: int, skip: int, name: str, message: str}"},
      {"anaPoints", opAnaPoints, Fx::none, "{}",
       "{groups: {label: str, points: {point: str, label: str}[]}[]}"},
      {"anaFields", opAnaFields, Fx::none, "{}", "{fields: str[]}"},
      {"capClear", opCapClear, Fx::none, "{}", "{t: num}"},
      {"describe", opDescribe, Fx::none, "{}",
       "{ops: {name: str, fx: 'none'|'edit'|'sim'|'replace'|'history', args: any, answer: any}[], "
       "shapes: {*: any}}"},
      {"records", opRecords, Fx::none, "{all?: bool, devs?: int[], links?: int[], notes?: int[]}",
       "{devs: any[], links: any[], notes: Note[], gone: {devs: int[], links: int[], notes: int[]}, "
       "order: {devs: int[], links: int[], notes: int[]}}"},
      {"stepPlan", opStepPlan, Fx::none, "{}", "{t: num|null, span: num|null}"},
      {"noteResize", opNoteResize, Fx::edit,
       "{id: int, from: {x: num, y: num, w: num, h: num}, dx: num, dy: num, handle?: str, shift?: bool}",
       "{note: Note}"},
      {"quickPing", opQuickPing, Fx::sim, "{from: int, to: int}", "{job: int, ip: str, a: str, b: str}"},
      {"quickPingDone", opQuickPingDone, Fx::none, "{job: int}", "{done: bool, answered?: bool, text?: str}"},
  };
  // Returned by reference: callers share the one table, and opNamed can hand out addresses inside
  // it.
  return kOps;
}

// A plain scan from the top, comparing whole names with upper and lower case distinct. The result
// points into the static table, so nobody has to free it; an unknown name gives null, which call
// reports as a refusal.
const Op* opNamed(std::string_view name) {
  for (auto& op : ops())
    if (name == op.name) return &op;
  return nullptr;
}

namespace {

// Runs an edit; when it changed the world, the change is the user's.
Json edited(Handler fn, const Json& req) {
  auto& hooks = engine::W.hooks;
  // Looked up with find and not with [], which would add an empty entry and hide whether a hook
  // was there before.
  auto it = hooks.find("change");
  // A copy, not a reference: the entry in the map is about to be overwritten, and the earlier hook
  // is needed both inside the wrapper and for putting things back.
  std::function<void(const engine::HookArg&)> was = it == hooks.end() ? nullptr : it->second;
  bool changed = false;
  // The wrapper notes that a change happened and then passes the call on, so whoever listened
  // before still hears of it. It holds references to `was` and `changed`, which are locals here:
  // it must not remain in the map after this function has returned.
  hooks["change"] = [&](const engine::HookArg& a) {
    changed = true;
    if (was) was(a);
  };
  // Cleaning up in a destructor makes it happen on both ways out, a normal return and an exception
  // from the handler. Without it, a refused edit would leave the wrapper in the map with
  // references to dead locals. `was` and `changed` are declared before `back`, so they are
  // destroyed after it and can still be read in the destructor.
  struct Back {
    std::function<void(const engine::HookArg&)>& was;
    bool& changed;
    ~Back() {
      auto& h = engine::W.hooks;
      // Puts the map back as it was: the earlier hook if there was one, otherwise no entry at all
      // rather than an empty function, which would throw if called.
      if (was) h["change"] = was;
      else h.erase("change");
      // Comes after the hook is restored, so a change signalled from inside unEdited() would not
      // reach the wrapper. It also runs when the handler changed something and then threw, since
      // that change is in the world all the same. An edit that signalled no change, such as one
      // refused at its first argument, doesn't get here. A destructor is noexcept by default, so
      // unEdited() must not let an exception out.
      if (changed) project::unEdited();
    }
  } back{was, changed};
  // The result is made first and `back` is destroyed afterwards, so unEdited() sees the world as
  // the finished handler left it.
  return fn(req);
}

}  // namespace

// Standard exceptions and refusals raised in here become an answer, so the caller gets an object
// with `ok` in either case. Nothing is rolled back: what a handler did before it threw stays done.
// The request is checked from the outside in, first that it is an object, then the `op` field,
// then the name, and each step relies on the one before.
Json call(const Json& req) {
  try {
    if (!req.is_object()) throw Refusal("la richiesta deve essere un oggetto JSON");
    auto it = req.find("op");
    // A missing `op` and one that isn't a string get the same message. The test must come before
    // the get<std::string>() below, which would otherwise fail with a library error and be
    // reported as an internal one.
    if (it == req.end() || !it->is_string()) throw Refusal("manca il campo «op» con il nome dell'operazione");
    auto name = it->get<std::string>();
    const Op* op = opNamed(name);
    // The unknown name is repeated in the message, so a misspelt request can be recognised from
    // the answer alone.
    if (!op) throw Refusal("operazione sconosciuta: " + name);
    // Only Fx::edit is wrapped. Ops marked sim, replace or history may change the world as well,
    // but their changes are not counted as the user's here. The effect in the table therefore
    // decides whether unEdited() is called, and a wrong one alters what happens without any error.
    Json out = op->fx == Fx::edit ? edited(op->fn, req) : op->fn(req);
    Json ans = Json::object();
    // Set before the handler's fields are copied in, so a field named `ok` in a handler's result
    // would replace it; handlers should not use that name.
    ans["ok"] = true;
    // The handler's fields are laid beside `ok` and not nested: a result of {"id": 3} is answered
    // as {"ok": true, "id": 3}. A result that is no object, such as a null, adds nothing and
    // leaves `ok` alone.
    if (out.is_object())
      for (auto& [k, v] : out.items()) ans[k] = v;
    return ans;
  } catch (const Refusal& e) {
    // A refusal carries a text written for the user, passed on unchanged. This handler has to
    // stand before the one for std::exception, because handlers are tried in order and the wider
    // one would take any Refusal derived from it.
    return Json{{"ok", false}, {"error", e.what()}};
  } catch (const std::exception& e) {
    // Whatever else was thrown, for instance by a library call or an at() with an unknown key,
    // gets the prefix "errore interno", which sets it apart from a refused request.
    return Json{{"ok", false}, {"error", std::string("errore interno: ") + e.what()}};
  }
}

// The text form of call: one request in, one compact JSON answer out. Text that doesn't parse
// never reaches call, but is answered in the same shape as a refusal, so the reader needs only one
// way of handling errors.
std::string callLine(std::string_view line) {
  auto parsed = base::readJson(line);
  Json ans;
  // The parser's own message is added after the fixed text, so the sender can see what was wrong
  // with the JSON.
  if (!parsed.ok()) ans = Json{{"ok", false}, {"error", "la richiesta non è JSON valido: " + parsed.error}};
  else ans = call(parsed.value);
  return base::writeCompact(ans);
}

// ---- arguments ----

namespace {
// The single lookup behind the readers below. A null pointer means absent to all of them, so what
// counts as absent is settled in base::member and nowhere else.
const Json* field(const Json& req, const char* key) { return base::member(req, key); }
// Marked noreturn because it can only throw. The arg readers rely on this: once they have called
// it for an empty optional, the dereference on the next line is reached only with a value.
[[noreturn]] void missing(const char* key) { throw Refusal(fmt::format("manca il campo «{}»", key)); }
}  // namespace

// Absent and wrong are kept apart: a missing field gives nullopt, for which the caller picks a
// default, while a field of another type is refused. A misspelt value is thus never quietly
// replaced by the default.
std::optional<int> optInt(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) throw Refusal(fmt::format("il campo «{}» deve essere un numero intero", key));
  // Read as a double so that 3 and 3.0 are both accepted as the integer 3, however the sender
  // wrote it. A double holds each 32-bit integer exactly, so nothing is lost on the way.
  double d = v->get<double>();
  // Refuses 3.5, which differs from its floor, and anything beyond the range of a 32-bit int:
  // 2147483647 passes and 2147483648 doesn't. The range must be checked before the cast below,
  // since converting a double that doesn't fit into an int is undefined behaviour in C++.
  if (!std::isfinite(d) || d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
    throw Refusal(fmt::format("il campo «{}» deve essere un numero intero", key));
  return int(d);
}
// The required form of optInt. A wrong type is already refused in there with its own message, so
// what remains here is the absent field, and the user is told which of the two it was.
int argInt(const Json& req, const char* key) {
  auto v = optInt(req, key);
  if (!v) missing(key);
  return *v;
}

// Like optInt but with fractions and without the int range, which suits simulated times and
// coordinates. The value is returned as it stands; limits such as "not negative" are up to the
// handler.
std::optional<double> optNum(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  // The type is tested first and the value read only if it is a number; the other way round, a
  // text would raise the library's error instead of this refusal. Infinities and NaN are turned
  // away because they would spread through any sum or comparison made with them.
  if (!v->is_number() || !std::isfinite(v->get<double>()))
    throw Refusal(fmt::format("il campo «{}» deve essere un numero", key));
  return v->get<double>();
}
// Required form of optNum: zero is a value like any other and is accepted, only an absent field is
// reported as missing.
double argNum(const Json& req, const char* key) {
  auto v = optNum(req, key);
  if (!v) missing(key);
  return *v;
}

// Nothing is converted: the number 5 is refused and not read as "5". An empty text counts as
// present, so a caller's value_or default doesn't replace it, and a handler that can't use an
// empty text has to test for it.
std::optional<std::string> optStr(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw Refusal(fmt::format("il campo «{}» deve essere un testo", key));
  return v->get<std::string>();
}
// Required means present, not filled: "" passes. opFilter, for example, hands an empty text on to
// compile like any other.
std::string argStr(const Json& req, const char* key) {
  auto v = optStr(req, key);
  if (!v) missing(key);
  return *v;
}

// Three outcomes, which callers use differently: many take value_or(false), but a handler can also
// tell "not sent" from "sent as false", for instance to leave a setting as it is.
std::optional<bool> optBool(const Json& req, const char* key) {
  auto* v = field(req, key);
  if (!v) return std::nullopt;
  // Only a JSON true or false will do; 0, 1 and "true" are refused, so a wrongly typed switch is
  // reported instead of being guessed at.
  if (!v->is_boolean()) throw Refusal(fmt::format("il campo «{}» deve essere true o false", key));
  return v->get<bool>();
}
// For switches where leaving the field out must not be taken as false: the request is refused
// instead.
bool argBool(const Json& req, const char* key) {
  auto v = optBool(req, key);
  if (!v) missing(key);
  return *v;
}

}  // namespace velicora::api
