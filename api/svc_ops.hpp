// Operations of the laboratory services: the server panel's web, DNS, mail
// and FTP blocks, a host's mail account, and the client operations (a DNS lookup,
// sending and fetching mail) as jobs polled like `ping`.
#pragma once

#include <string_view>
#include <vector>

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
}

namespace velicora::api {

Json opHttpdForm(const Json&);  // {id, on, html?}
Json opDnsdForm(const Json&);   // {id, on, records, ddns?}
Json opMaildForm(const Json&);  // {id, on, domain, users}
Json opMailcForm(const Json&);  // {id, addr, user, pass, smtp, incoming, proto}
Json opFtpdForm(const Json&);   // {id, on, anon?, users?, tree?}
Json opDnsLookup(const Json&);  // {id, name, type?} -> {job}
Json opMailSend(const Json&);   // {id, to, subject?, body?} -> {job}
Json opMailFetch(const Json&);  // {id} -> {job}

// The service forms a device has ("httpd", "dnsd", "maild", "ftpd" on
// servers, "mailc" on other hosts), and their fields as the panels show them.
std::vector<std::string_view> svcFormsOf(const engine::Device& d);
void svcFormJson(const engine::Device& d, Json& form);
// The device op's run-time tables of the services: the DNS client's cache.
void svcDeviceJson(const engine::Device& d, Json& j);

}  // namespace velicora::api
