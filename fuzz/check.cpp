/*
 * Renders values for failure messages, reports a failed property on stderr before aborting, and
 * builds the bytes expected of a saved record file.
 */
#include "fuzz/check.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace pelkora::fuzz {

std::string Show(std::string_view text) {
  constexpr size_t shown = 200;
  std::string out = "\"";
  for (const char c : text.substr(0, shown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
      out += c;
    } else {
      // Room for backslash, x, two hex digits and the terminating zero: a line feed becomes \x0A.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  out += "\"";
  if (text.size() > shown) out += " (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string Show(double value) {
  char text[40];
  // 17 significant digits tell any two different finite doubles apart; 0.1 shows as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Show(int64_t value) { return std::to_string(value); }

std::string SavedForm(const std::vector<std::string>& cells) {
  std::string bytes;
  for (size_t k = 1; k <= cells.size(); ++k) {
    // An empty cell still gets its number and line end, so k stays the cell's position.
    bytes += std::to_string(k) + "\xA1\xA2" + cells[k - 1] + "\r\n";
  }
  return bytes;
}

void Fail(const char* file, int line, const char* property, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property failed: %s\n%s%s", file, line, property, detail.c_str(),
               detail.empty() ? "" : "\n");
  std::abort();
}

}  // namespace pelkora::fuzz
