#pragma once
// Text helpers of the launcher: the hand-off script's JSON strings, page
// addresses, and lengths counted as the browser counts them.
#include <cstddef>
#include <string>
#include <string_view>

namespace velicora::launcher {

// Appends `s` as a JSON string that is also safe inside a script element:
// "<", ">", "&", U+2028 and U+2029 are escaped, and every byte that is not
// part of valid UTF-8 becomes U+FFFD.
void jsonString(std::string& out, std::string_view s);

// file:// address of a local path with a fragment. `sep` is the system's
// separator: Windows paths turn their backslashes into slashes.
std::string fileURL(std::string_view path, std::string_view fragment, char sep);

// Length in UTF-16 code units; bytes that are not valid UTF-8 count one each.
size_t u16len(std::string_view s);

std::string asciiLower(std::string_view s);

}  // namespace velicora::launcher
