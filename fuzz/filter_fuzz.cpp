// Any display-filter text: compiled or an exact error, never a crash or a
// hang; a compiled filter is tried against one frame's fields.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analyzer/filter.hpp"

using namespace velicora::analyzer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FieldSet fields = [] {
    FieldSet fs;
    fs.add(fid("frame.number"), FVal::of(1));
    fs.add(fid("ip"), FVal::yes());
    fs.add(fid("ip.addr"), FVal::of(3232235786.0));
    fs.add(fid("ip.addr"), FVal::of(167772161.0));
    fs.add(fid("tcp.flags.syn"), FVal::yes(false));
    fs.add(fid("eth.src"), FVal::text("02:00:5e:00:01:00"));
    fs.add(fid("dns.qry.name"), FVal::text("www.lab.it"));
    return fs;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Compiled c = compile(text);
  if (c.filter) (void)passes(*c.filter, fields);
  else if (c.error.empty()) __builtin_trap();  // an invalid filter always says why
  return 0;
}
