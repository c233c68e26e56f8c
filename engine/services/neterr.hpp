// The sentence a browser or mail tab shows for the failure code of a client
// operation (name resolution, a connection, a mail exchange).
#pragma once

#include <string>
#include <string_view>

namespace velicora::engine {

// `text` is what the result carries beside its code (an SMTP reply, a
// certificate remark); `dns` is true when the failure came while resolving
// the name, where a timeout means the DNS server is silent.
std::string netErr(std::string_view code, std::string_view text = {}, bool dns = false);

}  // namespace velicora::engine
