#pragma once
// UTF-16 of the Windows API <-> the launcher's UTF-8. Unpaired surrogates,
// which Windows allows in file names, travel as WTF-8 so names round-trip.
#include <string>
#include <string_view>

namespace velicora::launcher {

std::string narrow(std::wstring_view w);
std::wstring widen(std::string_view s);

}  // namespace velicora::launcher
