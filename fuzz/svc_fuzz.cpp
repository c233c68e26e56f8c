// Random DNS record lines, mail users, domains and addresses, as the server
// panel and the Posta tab pass them on: a record list or one refusal, never
// a crash; what is accepted reads back the same from its own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/services/dns.hpp"
#include "engine/services/mail.hpp"

using namespace velicora::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto dns = dnsLinesParse(text);
  if (!dns.why) {
    auto again = dnsLinesParse(dnsLinesText(dns.records));
    if (again.why || dnsLinesText(again.records) != dnsLinesText(dns.records)) std::abort();
  } else if (dns.why->rfind("Riga ", 0) != 0) {
    std::abort();
  }
  if (auto v6 = ip6Canon(text))
    if (ip6Canon(*v6) != v6) std::abort();

  auto users = mailUsersParse(text);
  if (!users.why) {
    auto again = mailUsersParse(mailUsersText(users.users));
    if (again.why || mailUsersText(again.users) != mailUsersText(users.users)) std::abort();
    for (auto& u : users.users)
      if (u.user.find('@') != std::string::npos) std::abort();
  }
  mailDomainWhy(text);
  if (mailAddrOk(text)) {
    auto at = text.find('@');
    if (at == 0 || text.find('@', at + 1) != std::string_view::npos || mailDomainOf(text).empty()) std::abort();
  }
  return 0;
}
