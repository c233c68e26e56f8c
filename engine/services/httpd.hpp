// The web server's configuration block and its defaults.
#pragma once

#include <string>

#include "engine/fields.hpp"

namespace velicora::engine {

struct Device;

struct HttpdCfg {
  bool on = false;
  std::string html;
  Json extra;
  KeyOrder order;
  template <class V>
  void fields(V& v) {
    v("on", on);
    v("html", html);
  }
};

// The page a new web server shows, with its host name.
std::string httpdPage(const std::string& hostname);
// `httpd` on every server: on for the web-server type, with the default page.
void httpdDefaults(Device& d);

}  // namespace velicora::engine
