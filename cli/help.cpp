/*
 * Holds the help lines and example scripts of the simulated terminals and picks the ones that suit
 * a device. The texts start as constant tables of C strings; small templates turn them into
 * vectors, dropping or replacing what a dialect cannot run yet. Two maps, one for help and one for
 * example cards, are built on the first lookup and then stay unchanged, so they are shared by all
 * callers. Lookups return pointers into these maps, with nullptr for an unknown key. The last
 * functions derive a key from the device and copy the matching entries, with an introduction, into
 * one view.
 */
#include "cli/help.hpp"

#include <map>

#include "cli/dialects.hpp"
#include "cli/hostsh.hpp"
#include "cli/term.hpp"

namespace velicora::cli {

using namespace velicora::engine;

namespace {

// One example as stored in the tables. The script is a single literal whose commands are separated
// by \n, so "/ip address print\n/ip route print" is two commands to type in that order.
struct RawSnippet {
  const char* title;
  const char* script;
};

// A row of the shell's help tied to a command. Several rows may carry the same cmd, as the two
// "ipv6" rows do, and then they appear or vanish together. Only cmd may be null: text goes
// straight into a std::string, which must not be built from a null pointer.
struct HelpLine {
  const char* cmd;
  const char* text;
};

// ---- help texts ----
// Each line with the shell command it offers (nullptr: always shown).
const HelpLine kHelp_generic[] = {
    {nullptr, "Comandi disponibili:"},
    {nullptr, "  tcptest <server web> [kB]             scarica dati di prova e conta segmenti TCP e ritrasmissioni"},
    {"ipv6", "  ipv6 [on|off|auto|<ind>/<pref> [gw]|dns <ind>]  mostra o imposta IPv6"},
    {"ipv6", "  ping <ind IPv6> | ping -6 <nome> | tracert <ind IPv6> | nslookup -type=aaaa <nome>"},
    {"vpn", "  vpn up | down | status                collega o scollega la VPN con il profilo importato (scheda Configurazione)"},
    {nullptr, "  ipconfig                              mostra la configurazione di tutte le schede (Ethernet, WiFi, rete mobile)"},
    {nullptr, "  ifconfig | ip a                       lo stesso, con i nomi che il comando ha su Linux e macOS"},
    {nullptr, "  ipconfig <ip> <maschera> [gw] [dns]   imposta indirizzo, gateway e server DNS"},
    {nullptr, "  ipconfig /renew | /release | /flushdns"},
    {nullptr, "  ping <ip|nome> | tracert <ip|nome>"},
    {nullptr, "  nslookup <nome> | nslookup -type=mx <dominio>   interroga il server DNS"},
    {nullptr, "  curl http://<ip|nome>/                scarica la pagina di un server web"},
    {nullptr, "  ftp <ip|nome>                         apre una sessione FTP: ls, cd, get <file>, put <file>, delete, mkdir, bye"},
    {nullptr, "  dir | del <file>                      file di questo dispositivo e spazio libero"},
    {nullptr, "  fsutil file createnew <nome> <dim>    crea un file di prova (dimensione in byte, oppure 250k, 12m, 2g)"},
    {"print", "  print <ip|nome> [testo]               invia un documento a una stampante di rete"},
    {"rtsp", "  rtsp <ip|nome>[/ch1]                  apre per qualche secondo il flusso video di una telecamera IP, di un encoder o di un NVR"},
    {"onvif", "  onvif                                 cerca telecamere ed encoder nella LAN (WS-Discovery, UDP 3702)"},
    {"smb", "  smb <ip> [cartella [put|del <file> [MB]]]  cartelle condivise di un NAS: elenco, contenuto, copia o cancellazione di un file"},
    {"modbus", "  modbus <ip> [unità]                   legge i registri di un inverter, di un contatore o di un gateway Modbus (TCP 502)"},
    {"mosquitto_pub", "  mosquitto_pub -h <broker> -t <argomento> -m <messaggio> [-r] [-u utente -P password] [-d]   pubblica un messaggio MQTT (TCP 1883)"},
    {"mosquitto_sub", "  mosquitto_sub -h <broker> -t <argomento> [-v] [-C quanti] [-W secondi]   riceve i messaggi di un argomento (+ e # come jolly; Ctrl+C per smettere)"},
    {"ssh", "  ssh <utente>@<ip o nome>              apre a distanza il terminale di un dispositivo che ha SSH attivo (TCP 22, cifrato)"},
    {nullptr, "  arp -a | arp -d | cls"},
    {nullptr, "  Browser e Posta sono nelle schede dei PC; i servizi (web, DNS, posta, DHCP) si attivano nella scheda Configurazione dei server."},
};
// Routers and switches share this table, because the help map has one "cisco" entry and nothing
// filters the rows by kind. That is why a row valid for one of them says so in its own text, such
// as "(switch)". Prefixes like "(config-if)" name the mode a command must be typed in. These rows
// have no cmd to test: the table is shown whole or not at all, depending on IOS.cmds.
const char* const kHelp_cisco[] = {
    "Comandi simulati (accettano le abbreviazioni, es. \"conf t\", \"sh ip int br\"):",
    "  enable | disable | configure terminal | end | exit | do <comando>",
    "  show running-config | ip interface brief | ip route | arp | version",
    "  show vlan brief | mac address-table | interfaces trunk | interfaces status | spanning-tree | power inline   (switch)",
    "  show etherchannel summary | show port-security [interface <porta>]   (switch)",
    "  spanning-tree vlan <n> priority <0-61440 a passi di 4096> | root primary | root secondary   (switch, in configurazione)",
    "  spanning-tree cost <n>   (switch, in una interfaccia)",
    "  ping <ip> | traceroute <ip> | write memory",
    "  (config) hostname <nome> | interface <nome>[.sub] | [no] ip route <rete> <maschera> <gw> | [no] vlan <id>",
    "  (config-if) [no] ip address <ip> <maschera> | [no] shutdown | description <testo> | encapsulation dot1Q <vlan>",
    "  (config-if) switchport mode access|trunk | switchport access vlan <id> | power inline auto|never",
    "  (config) interface range <prima porta> - <ultima> | interface port-channel <n>   (switch)",
    "  (config-if) channel-group <n> mode on|active|passive   (switch: aggregazione)",
    "  (config-if) switchport port-security [maximum <n> | violation shutdown|restrict|protect | mac-address sticky|<mac>]",
    "  (config-if) ip helper-address <ip del server DHCP>   (router e interfacce VLAN)",
    "  Server DHCP (router, switch con interfacce VLAN): (config) ip dhcp excluded-address <primo> [<ultimo>] | ip dhcp pool <nome>",
    "    (dhcp-config) network <rete> <maschera> | default-router <ip> | dns-server <ip>     show ip dhcp binding | show ip dhcp pool",
    "  IPv6 (router): (config) ipv6 unicast-routing | ipv6 route <pref>/<lung> <prossimo salto> | ipv6 local pool <nome> <pref>/48 56 (operatore: un /56 a ogni modem router)",
    "  RIPng: (config) ipv6 router rip <nome> · (config-if) ipv6 rip <nome> enable   OSPFv3: (config) ipv6 router ospf 1, router-id <a.b.c.d> · (config-if) ipv6 ospf 1 area 0",
    "  DHCPv6: (config) ipv6 dhcp pool <nome>, dns-server <ind> · (config-if) ipv6 dhcp server <nome>, ipv6 nd managed-config-flag",
    "  show ipv6 protocols | show ipv6 ospf neighbor | show ipv6 dhcp binding",
    "  IPv6 anche sulle sottointerfacce dei router e, dopo «ip routing», sulle interfacce VLAN degli switch",
    "  (config-if) ipv6 address <ind>/<lung> | ipv6 enable   ·   show ipv6 interface brief | route | neighbors   ·   ping | traceroute <ind IPv6>",
    "  (config) ipv6 nd ra dns server <ind>   il DNS annunciato ai terminali",
    "  (config-if) switchport trunk allowed vlan [add|remove] <lista>|all | switchport trunk native vlan <id>",
    "  Routing dinamico: router ospf 1 → network <rete> <wildcard> area <n> | router-id <ip> | default-information originate",
    "                    router rip → version 2 | network <rete> | no auto-summary;   (config-if) ip ospf cost <n>",
    "  ACL: access-list <1-99> permit|deny <sorgente> | access-list <100-199> permit|deny ip|tcp|udp|icmp <sorgente> <destinazione> [eq <porta>] [established]",
    "       ip access-list extended <nome> | (config-if) [no] ip access-group <lista> in|out | show access-lists   (indirizzi: any, host <ip>, <rete> <wildcard>)",
    "  NAT: (config-if) ip nat inside | ip nat outside · (config) ip nat inside source list <acl> interface <if> overload   (PAT)",
    "       ip nat pool <nome> <primo> <ultimo> netmask <maschera> · ip nat inside source list <acl> pool <nome> [overload]   (NAT dinamico)",
    "       ip nat inside source static <ip interno> <ip pubblico> | static tcp|udp <ip interno> <porta> interface <if> <porta>",
    "       show ip nat translations | show ip nat statistics | clear ip nat translation *",
    "  IPsec: crypto isakmp policy <n> → encryption aes [256]|3des, hash sha|sha256|md5, authentication pre-share, group <n>",
    "       crypto isakmp key <chiave> address <peer> · crypto ipsec transform-set <nome> esp-aes [256] esp-sha256-hmac",
    "       crypto map <nome> <n> ipsec-isakmp → set peer <ip>, set transform-set <nome>, match address <acl> · (config-if) crypto map <nome>",
    "       show crypto isakmp sa | show crypto ipsec sa | show crypto map | show crypto isakmp policy",
    "  Switch di livello 3: ip routing | interface vlan <id> → ip address <ip> <maschera> | ip route …",
    "                    show ip ospf neighbor | show ip rip database | show ip protocols",
    "  Tunnel: interface Tunnel0 → ip address ... | tunnel source <ip|interfaccia> | tunnel destination <ip> | tunnel mode ipip",
};
// As with Cisco, one table serves both router and switch. Rows after "[edit]" belong to
// configuration mode, where changes are only collected until "commit"; the row saying so matters
// to the example scripts too, since a script without a commit leaves its changes pending.
const char* const kHelp_juniper[] = {
    "Comandi simulati:",
    "  configure | show interfaces terse | show route | show arp | show configuration | show vlans | show ethernet-switching table",
    "  ping <ip> [count N] | traceroute <ip>",
    "  [edit] set system host-name <nome>",
    "  [edit] set interfaces <if> unit <n> family inet address <ip/len>      (unit ≠ 0: aggiungere \"unit <n> vlan-id <vlan>\")",
    "  [edit] set interfaces <if> disable | description <testo>",
    "  [edit] set routing-options static route <rete/len> next-hop <gw>",
    "  [edit] set vlans <nome> vlan-id <id>",
    "  [edit] set interfaces <if> unit 0 family ethernet-switching interface-mode access|trunk",
    "  [edit] set interfaces <if> unit 0 family ethernet-switching vlan members <nome|id|all>",
    "  [edit] set interfaces <if> native-vlan-id <id>",
    "  [edit] delete <...> | show | show | compare | commit | commit and-quit | rollback | run <comando> | exit",
    "  Routing dinamico: set protocols ospf area 0.0.0.0 interface <if>.0 | set protocols rip group <nome> neighbor <if>.0 | set routing-options router-id <ip>",
    "                    show ospf neighbor | show rip neighbor",
    "  Tunnel: set interfaces gr-0/0/0 unit 0 tunnel source <ip> | tunnel destination <ip> | family inet address <ip/len>   (ip-0/0/0 per IP-IP)",
    "  Le modifiche valgono solo dopo \"commit\".",
    "  IPv6 (router): set interfaces <porta> unit <n> family inet6 address <indirizzo>/<lunghezza>",
    "  set routing-options rib inet6.0 static route <prefisso>/<lunghezza> next-hop <indirizzo>",
    "  show route table inet6.0 | show ipv6 neighbors | show interfaces terse inet6 | ping <indirizzo IPv6>",
    "  Server DHCP: set system services dhcp-local-server group <g> interface <porta>.0",
    "      set access address-assignment pool <p> family inet network <rete/len> | … range <r> low <ip> | … range <r> high <ip> | … dhcp-attributes router <ip> | … dhcp-attributes name-server <ip>",
    "      show dhcp server binding",
    "  Switch di livello 3: set interfaces irb unit <n> family inet address <ip/len> | set vlans <nome> l3-interface irb.<n> | … dhcp-local-server group <g> interface irb.<n>",
    "  Inoltro DHCP: set forwarding-options dhcp-relay server-group <nome> <ip> | active-server-group <nome> | group <g> interface <if>.0 (sugli switch irb.<n>)",
};
const char* const kHelp_huawei[] = {
    "Comandi simulati:",
    "  system-view | quit | return | save",
    "  display current-configuration | ip interface brief | ip routing-table | arp | vlan | mac-address | stp brief",
    "  ping <ip> | tracert <ip>",
    "  [sys] sysname <nome> | interface <nome>[.sub] | [undo] ip route-static <rete> <maschera|len> <gw>",
    "  [sys] vlan <id> | vlan batch <id> <id> ... | undo vlan <id>",
    "  [if] [undo] ip address <ip> <maschera|len> | [undo] shutdown | dot1q termination vid <vlan>",
    "  [if] port link-type access|trunk | port default vlan <id> | port trunk allow-pass vlan <id ...>|all | port trunk pvid vlan <id>",
    "  Routing dinamico: ospf 1 [router-id <ip>] → area 0 → network <rete> <wildcard>;  rip 1 → version 2 → network <rete>",
    "                    [if] ospf cost <n>;  display ospf peer brief | display rip 1 route",
    "  Tunnel: interface Tunnel0/0/1 → tunnel-protocol gre | source <ip> | destination <ip> | ip address ...",
    "  IPv6 (router): ipv6 | interface: ipv6 enable, ipv6 address <indirizzo>/<lunghezza> | ipv6 route-static <prefisso> <lunghezza> <prossimo salto>",
    "  display ipv6 interface brief | ipv6 routing-table | ipv6 neighbors | ping ipv6 <indirizzo> | tracert ipv6 <indirizzo>",
    "  Server DHCP: [sys] dhcp enable | ip pool <nome> → network <rete> mask <maschera> | gateway-list <ip> | dns-list <ip> | excluded-ip-address <primo> [<ultimo>]",
    "      [interfaccia] dhcp select global   (oppure dhcp select interface, con dhcp server dns-list <ip>)      display ip pool",
    "  Switch di livello 3: [sys] interface vlanif <n> → ip address <ip> <maschera> | dhcp select global",
    "  Inoltro DHCP verso un server in un'altra rete: dhcp enable;  [if] dhcp select relay | dhcp relay server-ip <ip>",
};
// Commands here are given with their full menu path from "/". The row about entering a menu
// explains the short form: after "/ip address", a bare "print" acts on addresses.
const char* const kHelp_mikrotik[] = {
    "Comandi simulati:",
    "  /interface print | /interface enable|disable <nome>",
    "  /interface vlan add name=<nome> vlan-id=<id> interface=<porta> | print | remove <n>",
    "  /ip address add address=<ip/len> interface=<nome> | print | remove <n>",
    "  /ip route add dst-address=<rete/len> gateway=<gw> | print | remove <n>",
    "  /ip arp print | /system identity set name=<nome> | /export",
    "  /ping <ip> [count=N] | /tool traceroute <ip>",
    "  Routing dinamico (sintassi RouterOS 6): /routing ospf network add network=<rete/len> area=backbone | /routing ospf neighbor print",
    "                    /routing rip network add network=<rete/len> | /routing rip route print | /routing ospf instance set 0 router-id=<ip>",
    "  Tunnel: /interface gre add name=<nome> local-address=<ip> remote-address=<ip>   (/interface ipip per IP-IP)",
    "  Si può entrare in un menu (es. \"/ip address\") e poi digitare solo \"print\"; \"..\" risale.",
    "  IPv6 (router): /ipv6 address add address=<indirizzo>/<lunghezza> interface=<porta> | print | remove interface=<porta>",
    "  /ipv6 route add dst-address=<prefisso>/<lunghezza> gateway=<indirizzo> | print | /ipv6 neighbor print | /ping <indirizzo IPv6>",
    "  Server DHCP: /ip pool add name=<p> ranges=<primo>-<ultimo> | /ip dhcp-server network add address=<rete/len> gateway=<ip> dns-server=<ip>",
    "      /ip dhcp-server add name=<n> interface=<porta> address-pool=<p> disabled=no | /ip dhcp-server print | /ip dhcp-server lease print",
    "  Inoltro DHCP: /ip dhcp-relay add name=<nome> interface=<if> dhcp-server=<ip> local-address=<ip> disabled=no | print | remove <n>",
};
// ---- cards ----
const RawSnippet kCard_cisco_router[] = {
    {"IPv6: OSPFv3", "ipv6 unicast-routing\nipv6 router ospf 1\nrouter-id 1.1.1.1\nexit\ninterface g0/0\nipv6 ospf 1 area 0\nend\nshow ipv6 ospf neighbor"},
    {"IPv6: RIPng", "ipv6 unicast-routing\nipv6 router rip LAB\nexit\ninterface g0/0\nipv6 rip LAB enable\nend\nshow ipv6 route"},
    {"IPv6: DHCPv6 per i terminali", "ipv6 dhcp pool LAN\naddress prefix 2001:db8:1::/64\ndns-server 2001:db8:1::53\nexit\ninterface g0/0\nipv6 dhcp server LAN\nipv6 nd managed-config-flag"},
    {"IPv6: sottointerfaccia per una VLAN", "interface g0/0.10\nencapsulation dot1q 10\nipv6 address 2001:db8:10::1/64"},
    {"IPv6: operatore, un /56 per ogni modem router", "ipv6 unicast-routing\nipv6 local pool CLIENTI 2001:db8:a000::/48 56"},
    {"ACL: solo il web verso i server", "configure terminal\naccess-list 110 permit tcp 192.168.1.0 0.0.0.255 host 192.168.2.20 eq 80\naccess-list 110 permit icmp any any\ninterface g0/0\nip access-group 110 in\nend\nshow access-lists"},
    {"Assegnare un indirizzo", "enable\nconfigure terminal\ninterface g0/0\nip address 192.168.1.1 255.255.255.0\nno shutdown"},
    {"Route statica", "ip route 0.0.0.0 0.0.0.0 10.0.0.2"},
    {"Router-on-a-stick", "interface g0/0.10\nencapsulation dot1Q 10\nip address 192.168.10.1 255.255.255.0"},
    {"OSPF", "configure terminal\nrouter ospf 1\nnetwork 10.0.0.0 0.0.0.255 area 0\nnetwork 192.168.1.0 0.0.0.255 area 0\nend\nshow ip ospf neighbor"},
    {"RIP", "configure terminal\nrouter rip\nversion 2\nno auto-summary\nnetwork 10.0.0.0\nnetwork 192.168.1.0\nend"},
    {"Tunnel GRE", "configure terminal\ninterface Tunnel0\nip address 172.16.0.1 255.255.255.252\ntunnel source 203.0.113.2\ntunnel destination 198.51.100.2\nexit\nip route 192.168.2.0 255.255.255.0 172.16.0.2\nend"},
    {"Verifica", "show ip interface brief\nshow ip route\nshow arp"},
};
// "Creare una VLAN" enters configuration mode and does not leave it, and the two port scripts
// after it start directly with "interface". They therefore count on being run from configuration
// mode, and the access port uses the VLAN 10 created just before. Scripts that open with
// "configure terminal" and close with "end" bring their own mode. Keep this in mind when
// reordering or splitting entries.
const RawSnippet kCard_cisco_switch[] = {
    {"Spanning Tree: vedere l'albero e scegliere il root", "show spanning-tree\nconfigure terminal\nspanning-tree vlan 1 root primary\nend"},
    {"Routing tra VLAN (switch di livello 3)", "configure terminal\nip routing\ninterface vlan 10\nip address 192.168.10.1 255.255.255.0\ninterface vlan 20\nip address 192.168.20.1 255.255.255.0\nend\nshow ip route"},
    {"Creare una VLAN", "enable\nconfigure terminal\nvlan 10\nname UFFICI"},
    {"Porta access", "interface fa0/1\nswitchport mode access\nswitchport access vlan 10"},
    {"Porta trunk", "interface g0/1\nswitchport mode trunk\nswitchport trunk allowed vlan 10,20"},
    {"Verifica", "show vlan brief\nshow mac address-table\nshow interfaces trunk"},
};
const RawSnippet kCard_juniper_router[] = {
    {"IPv6: indirizzi e route", "configure\nset interfaces ge-0/0/0 unit 0 family inet6 address 2001:db8:1::1/64\nset routing-options rib inet6.0 static route 2001:db8:2::/64 next-hop 2001:db8:12::2\ncommit"},
    {"IPv6: verifica", "show interfaces terse inet6\nshow route table inet6.0\nping 2001:db8:2::10"},
    {"Assegnare un indirizzo", "configure\nset interfaces ge-0/0/0 unit 0 family inet address 192.168.1.1/24\ncommit"},
    {"Route statica", "set routing-options static route 0.0.0.0/0 next-hop 10.0.0.1\ncommit"},
    {"Unità con VLAN", "set interfaces ge-0/0/0 unit 10 vlan-id 10\nset interfaces ge-0/0/0 unit 10 family inet address 192.168.10.1/24\ncommit"},
    {"OSPF", "configure\nset protocols ospf area 0.0.0.0 interface ge-0/0/0.0\nset protocols ospf area 0.0.0.0 interface ge-0/0/1.0\ncommit\nrun show ospf neighbor"},
    {"RIP", "configure\nset protocols rip group lab neighbor ge-0/0/0.0\nset protocols rip group lab neighbor ge-0/0/1.0\ncommit"},
    {"Tunnel GRE", "configure\nset interfaces gr-0/0/0 unit 0 tunnel source 203.0.113.2\nset interfaces gr-0/0/0 unit 0 tunnel destination 198.51.100.2\nset interfaces gr-0/0/0 unit 0 family inet address 172.16.0.1/30\nset routing-options static route 192.168.2.0/24 next-hop 172.16.0.2\ncommit"},
    {"Verifica", "run show interfaces terse\nrun show route\nshow | compare"},
};
const RawSnippet kCard_juniper_switch[] = {
    {"Creare una VLAN", "configure\nset vlans UFFICI vlan-id 10"},
    {"Porta access", "set interfaces ge-0/0/1 unit 0 family ethernet-switching vlan members UFFICI"},
    {"Porta trunk", "set interfaces ge-0/0/9 unit 0 family ethernet-switching interface-mode trunk\nset interfaces ge-0/0/9 unit 0 family ethernet-switching vlan members UFFICI\ncommit"},
    {"Verifica", "run show vlans\nrun show ethernet-switching table"},
    {"Livello 3: due VLAN instradate e server DHCP (solo modelli di livello 3)", "configure\nset vlans V30 vlan-id 30\nset vlans V40 vlan-id 40\nset interfaces ge-0/0/0 unit 0 family ethernet-switching vlan members V30\nset interfaces ge-0/0/1 unit 0 family ethernet-switching vlan members V40\nset interfaces irb unit 30 family inet address 10.3.0.1/24\nset interfaces irb unit 40 family inet address 10.4.0.1/24\nset vlans V30 l3-interface irb.30\nset vlans V40 l3-interface irb.40\nset system services dhcp-local-server group LAN interface irb.30\nset system services dhcp-local-server group LAN interface irb.40\nset access address-assignment pool P30 family inet network 10.3.0.0/24\nset access address-assignment pool P30 family inet range R low 10.3.0.10\nset access address-assignment pool P30 family inet range R high 10.3.0.50\nset access address-assignment pool P40 family inet network 10.4.0.0/24\nset access address-assignment pool P40 family inet range R low 10.4.0.10\nset access address-assignment pool P40 family inet range R high 10.4.0.50\ncommit\nrun show route"},
};
const RawSnippet kCard_huawei_router[] = {
    {"IPv6: indirizzi e route", "system-view\nipv6\ninterface g0/0/0\nipv6 enable\nipv6 address 2001:db8:1::1/64\nquit\nipv6 route-static 2001:db8:2:: 64 2001:db8:12::2"},
    {"IPv6: verifica", "display ipv6 interface brief\ndisplay ipv6 routing-table\nping ipv6 2001:db8:2::10"},
    {"Assegnare un indirizzo", "system-view\ninterface g0/0/0\nip address 192.168.1.1 24"},
    {"Route statica", "ip route-static 0.0.0.0 0 10.0.0.2"},
    {"Sottointerfaccia 802.1Q", "interface g0/0/0.10\ndot1q termination vid 10\nip address 192.168.10.1 24"},
    {"OSPF", "system-view\nospf 1\narea 0\nnetwork 10.0.0.0 0.0.0.255\nnetwork 192.168.1.0 0.0.0.255\nreturn\ndisplay ospf peer brief"},
    {"RIP", "system-view\nrip 1\nversion 2\nnetwork 10.0.0.0\nnetwork 192.168.1.0\nreturn"},
    {"Tunnel GRE", "system-view\ninterface Tunnel0/0/1\ntunnel-protocol gre\nsource 203.0.113.2\ndestination 198.51.100.2\nip address 172.16.0.1 30\nquit\nip route-static 192.168.2.0 24 172.16.0.2\nreturn"},
    {"Verifica", "display ip interface brief\ndisplay ip routing-table\ndisplay arp"},
};
// "vlan batch 10 20" comes first because the later ports refer to those VLANs. In spanning tree
// the lowest bridge priority wins the election, so 4096 beats a switch left at the standard
// default of 32768. The layer 3 script runs "dhcp enable" before any "dhcp select interface", and
// uses "quit" to leave each interface before opening the next.
const RawSnippet kCard_huawei_switch[] = {
    {"Creare le VLAN", "system-view\nvlan batch 10 20"},
    {"Spanning Tree: vedere l'albero e scegliere il root", "display stp brief\nsystem-view\nstp priority 4096"},
    {"Porta access", "interface g0/0/1\nport link-type access\nport default vlan 10"},
    {"Porta trunk", "interface g0/0/10\nport link-type trunk\nport trunk allow-pass vlan 10 20"},
    {"Verifica", "display vlan\ndisplay mac-address"},
    {"Livello 3: due VLAN instradate e server DHCP (solo modelli di livello 3)", "system-view\ndhcp enable\nvlan batch 30 40\ninterface GigabitEthernet0/0/1\nport link-type access\nport default vlan 30\nquit\ninterface GigabitEthernet0/0/2\nport link-type access\nport default vlan 40\nquit\ninterface vlanif 30\nip address 10.3.0.1 24\ndhcp select interface\nquit\ninterface vlanif 40\nip address 10.4.0.1 24\ndhcp select interface\nquit\nreturn\ndisplay ip routing-table"},
};
// Each command starts with "/", so a script works from whichever menu the terminal is in and needs
// no opening command to change mode. Order still counts where a name is created and then used:
// vlan10 and gre1 must exist before an address can be given to them.
const RawSnippet kCard_mikrotik_router[] = {
    {"IPv6: indirizzi e route", "/ipv6 address add address=2001:db8:1::1/64 interface=ether1\n/ipv6 route add dst-address=2001:db8:2::/64 gateway=2001:db8:12::2"},
    {"IPv6: verifica", "/ipv6 address print\n/ipv6 route print\n/ping 2001:db8:2::10"},
    {"Assegnare un indirizzo", "/ip address add address=192.168.1.1/24 interface=ether1"},
    {"Route statica", "/ip route add dst-address=0.0.0.0/0 gateway=10.0.0.1"},
    {"Interfaccia VLAN", "/interface vlan add name=vlan10 vlan-id=10 interface=ether1\n/ip address add address=192.168.10.1/24 interface=vlan10"},
    {"OSPF", "/routing ospf network add network=10.0.0.0/24 area=backbone\n/routing ospf network add network=192.168.1.0/24 area=backbone\n/routing ospf neighbor print"},
    {"RIP", "/routing rip network add network=10.0.0.0/24\n/routing rip network add network=192.168.1.0/24"},
    {"Tunnel GRE", "/interface gre add name=gre1 local-address=203.0.113.2 remote-address=198.51.100.2\n/ip address add address=172.16.0.1/30 interface=gre1\n/ip route add dst-address=192.168.2.0/24 gateway=172.16.0.2"},
    {"Verifica", "/ip address print\n/ip route print\n/export"},
};

const RawSnippet kCard_generic_host[] = {
    {"Indirizzo statico con DNS", "ipconfig 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.3"},
    {"DHCP", "ipconfig /renew"},
    {"Nomi e web", "nslookup web.lab\nping web.lab\ncurl http://web.lab/"},
    {"Prove di rete", "ping 192.168.1.1\ntracert 192.168.2.10\narp -a"},
};

// Taking the array by reference lets the compiler deduce N, so a row can be added to a table
// without updating a count. A pointer parameter would lose the size.
template <size_t N>
std::vector<std::string> lines(const char* const (&a)[N]) {
  // The range constructor builds one std::string per C string from a up to, but not including, a +
  // N. A null entry in the table would be undefined behaviour here.
  return std::vector<std::string>(a, a + N);
}

// The shell's help lists only what it runs: a command still printing "non
// ancora disponibile" stays out.
template <size_t N>
std::vector<std::string> hostLines(const HelpLine (&a)[N]) {
  // Rows keep their table order, so a heading stays above its commands. With hostReady("vpn")
  // false, the "vpn" row is skipped while the "ipconfig" rows, having no cmd, still go in.
  std::vector<std::string> out;
  for (auto& l : a)
    if (!l.cmd || hostReady(l.cmd)) out.push_back(l.text);
  return out;
}

// Converts a table of raw examples to the public type without any filter. Use it directly only for
// commands that can be run in any case; cards of a dialect go through cardOf.
template <size_t N>
std::vector<Snippet> card(const RawSnippet (&a)[N]) {
  std::vector<Snippet> out;
  for (auto& s : a) out.push_back({s.title, s.script});
  return out;
}

// Dialects whose commands are not simulated: their help says so.
std::vector<std::string> notSimulated(const std::string& system) {
  // The name is inserted twice in the first line: "Cisco ASA" gives "Terminale in stile Cisco ASA
  // (simulato): i comandi di Cisco ASA non sono ancora simulati in Velicora." The leading
  // std::string literal must be joined to system first, as two bare literals cannot be added.
  return {"Terminale in stile " + system + " (simulato): i comandi di " + system +
              " non sono ancora simulati in Velicora.",
          "  ? mostra questo testo; il dispositivo si configura dalle schede Pannello e Configurazione."};
}

// A dialect's own help, or the notice while its commands are not built.
std::vector<std::string> helpOf(const Dialect& d, std::vector<std::string> full, const std::string& system) {
  // A set cmds is what marks a dialect as simulated. The caller has already built full by then, so
  // the table is converted even when the notice replaces it; that cost is paid once, while the map
  // is built.
  return d.cmds ? full : notSimulated(system);
}

// The card's counterpart of helpOf, with the same test on cmds, so that a dialect whose help says
// its commands are not simulated offers no examples either. The result is then an empty vector,
// not a missing entry.
template <size_t N>
std::vector<Snippet> cardOf(const Dialect& d, const RawSnippet (&a)[N]) {
  return d.cmds ? card(a) : std::vector<Snippet>{};
}

// Keys come in three shapes: a vendor or system alone ("cisco", "asa"), a vendor with a kind
// ("zyxel:switch"), and "srv:" with a brand for server shells. Zyxel has no plain entry because
// its switches and its routers use different systems, ZyNOS and ZLD. cheatOf tries keys from the
// most specific to the plain vendor, so a new entry with a kind takes precedence over the vendor's
// general one.
const std::map<std::string, std::vector<std::string>, std::less<>>& helpMap() {
  // Being local, the map is built on the first call, when cmds of the dialects defined elsewhere
  // and hostReady are read; the answers are then fixed for the rest of the run. That first call
  // should come after static initialisation, as the order between source files is not defined.
  // Nothing called while building may ask for help text: re-entering the initialisation of a local
  // static is undefined behaviour.
  static const std::map<std::string, std::vector<std::string>, std::less<>> k = {
      {"generic", hostLines(kHelp_generic)},
      {"cisco", helpOf(IOS, lines(kHelp_cisco), "Cisco IOS")},
      {"juniper", helpOf(JUN, lines(kHelp_juniper), "Juniper Junos")},
      {"huawei", helpOf(VRP, lines(kHelp_huawei), "Huawei VRP")},
      {"mikrotik", helpOf(ROS, lines(kHelp_mikrotik), "MikroTik RouterOS")},
      {"aruba", notSimulated("Aruba AOS-S")},
      {"aoscx", notSimulated("Aruba AOS-CX")},
      {"zyxel:router", notSimulated("Zyxel ZLD")},
      {"zyxel:switch", notSimulated("Zyxel ZyNOS")},
      {"zyxel:fw", notSimulated("Zyxel ZLD")},
      {"asa", notSimulated("Cisco ASA")},
      {"fortios", notSimulated("FortiOS")},
      {"panos", notSimulated("PAN-OS")},
      {"pfsense", notSimulated("pfSense")},
      {"sfos", notSimulated("Sophos SFOS")},
      {"fireware", notSimulated("WatchGuard Fireware")},
      {"srv:cisco", notSimulated("Cisco")},
      {"srv:huawei", notSimulated("Huawei")},
      {"srv:juniper", notSimulated("Juniper")},
      {"srv:mikrotik", notSimulated("MikroTik")},
      {"srv:zyxel", notSimulated("Zyxel")},
      {"srv:aruba", notSimulated("Aruba")},
  };
  return k;
}

// Keys carry the kind as well as the vendor, because router and switch examples differ even where
// the help is shared. An entry with an empty list is not the same as no entry: cheatCard returns a
// valid pointer for the first and nullptr for the second, and cheatKey relies on that for
// "zyxel:fw". Deleting that entry because it is empty would make the key of a Zyxel firewall fall
// back to its kind.
const std::map<std::string, std::vector<Snippet>, std::less<>>& cheatMap() {
  // Built once on first use, like the help map, so whether a dialect has examples is decided then
  // by its cmds.
  static const std::map<std::string, std::vector<Snippet>, std::less<>> k = {
      {"cisco:router", cardOf(IOS, kCard_cisco_router)},
      {"cisco:switch", cardOf(IOS, kCard_cisco_switch)},
      {"huawei:router", cardOf(VRP, kCard_huawei_router)},
      {"huawei:switch", cardOf(VRP, kCard_huawei_switch)},
      {"juniper:router", cardOf(JUN, kCard_juniper_router)},
      {"juniper:switch", cardOf(JUN, kCard_juniper_switch)},
      {"mikrotik:router", cardOf(ROS, kCard_mikrotik_router)},
      {"generic:host", card(kCard_generic_host)},
      // No examples where the commands are not simulated yet: "Esegui"
      // would only print errors.
      {"aoscx:switch", {}},
      {"aruba:switch", {}},
      {"zyxel:router", {}},
      {"zyxel:switch", {}},
      {"zyxel:fw", {}},
      {"asa:router", {}},
      {"fortios:router", {}},
      {"panos:router", {}},
      {"pfsense:router", {}},
      {"sfos:router", {}},
      {"fireware:router", {}},
      {"srv:cisco", {}},
      {"srv:huawei", {}},
      {"srv:juniper", {}},
      {"srv:mikrotik", {}},
      {"srv:zyxel", {}},
      {"srv:aruba", {}},
  };
  return k;
}

// Gives the display form of a server shell's brand, "mikrotik" becoming "MikroTik". The match is
// case-sensitive.
std::string brandName(std::string_view srv) {
  static const std::map<std::string, std::string, std::less<>> k = {
      {"cisco", "Cisco"}, {"huawei", "Huawei"}, {"juniper", "Juniper"},
      {"mikrotik", "MikroTik"}, {"zyxel", "Zyxel"}, {"aruba", "Aruba"}};
  auto it = k.find(srv);
  // An unlisted brand is shown as it was written, so a new one still gives a readable sentence
  // before it is added to the table.
  return it == k.end() ? std::string(srv) : it->second;
}

}  // namespace

// The pointer leads into the static map: it stays valid after the call, must not be freed, and is
// nullptr when the key is unknown. Keys must match exactly, so "cisco" is found while
// "cisco:router" is not, which is why cheatOf tries more than one.
const std::vector<std::string>* helpText(std::string_view key) {
  // std::less<> makes the map's search accept a string_view directly, without building a temporary
  // std::string for the key.
  auto it = helpMap().find(key);
  return it == helpMap().end() ? nullptr : &it->second;
}

// Same ownership as helpText. A non-null result may still point to an empty list, so callers that
// need examples must check both.
const std::vector<Snippet>* cheatCard(std::string_view key) {
  auto it = cheatMap().find(key);
  return it == cheatMap().end() ? nullptr : &it->second;
}

// The order of the tests sets the priority: a server shell wins over the firewall flag, and the
// flag over the kind. A device type with srvcli "huawei" gives "srv:huawei" whatever its vendor.
// The result is not guaranteed to have a card: "mikrotik:switch", for one, has no entry.
std::string cheatKey(const Device& d) {
  auto& srv = d.typ().srvcli;
  if (!srv.empty()) return "srv:" + srv;
  // The flag alone is not enough: the vendor must also have a ":fw" entry. Cisco has none, so a
  // Cisco router with fw set keeps "cisco:router" and its examples, while a Zyxel one becomes
  // "zyxel:fw".
  if (d.cfg.fw && cheatCard(d.vendor + ":fw")) return d.vendor + ":fw";
  return d.vendor + ":" + d.kind;
}

// Gathers key, introduction, examples and help for one device. Examples and help are looked up
// separately, so either can be empty without affecting the other. Both are copied, so changing the
// returned view does not touch the shared maps.
CheatView cheatOf(const Device& d) {
  CheatView v;
  v.key = cheatKey(d);
  auto& t = d.typ();
  std::string syntax;
  // Tested first, as in cheatKey, so the wording agrees with a "srv:" key even when the device is
  // also a host. After that, a non-empty os on the device overrides the one of its type; a null or
  // empty os falls through to brand and system of the type.
  if (!t.srvcli.empty()) syntax = "tipo " + brandName(t.srvcli) + " di questo server";
  else if (d.kind == "host") syntax = "del prompt dei comandi";
  else if (d.os && !d.os->empty()) syntax = *d.os;
  else syntax = t.brand + " " + t.os;
  // Set whether or not there are examples. It warns that the scripts are typed unchanged, because
  // their ports and addresses are fixed sample values such as g0/0 and 192.168.1.1.
  v.intro = "Esempi nella sintassi " + syntax +
            ". «Esegui» li digita nel terminale così come sono: adatta prima porte e indirizzi alla tua rete, "
            "oppure ricopiali a mano.";
  // An unknown key and an empty card end the same way here, with no snippets.
  if (auto* c = cheatCard(v.key)) v.snippets = *c;
  // For a Cisco router the candidates are "cisco:router" twice and then "cisco", which is the one
  // found. For a Zyxel firewall the first, "zyxel:fw", already matches. The repeated candidate
  // matters only when cheatKey chose a different key, as for a server shell or a firewall.
  for (auto& k : {v.key, d.vendor + ":" + d.kind, d.vendor})
    if (auto* h = helpText(k)) {
      v.help = *h;
      // Without this stop a later, more general entry would overwrite the specific one just
      // copied.
      break;
    }
  // Last resort when none of the three keys gave any lines: the key from helpKey is tried, and if
  // that is unknown too, help stays empty.
  if (v.help.empty())
    if (auto* h = helpText(helpKey(d))) v.help = *h;
  return v;
}

}  // namespace velicora::cli
