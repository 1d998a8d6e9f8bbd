/*
 * Checks an address from left to right: scheme, then a bracketed or plain host, then either the
 * end or a colon and port; the characters are checked, not whether the host exists.
 */
#include "core/event_base.h"

#include <algorithm>

namespace pelkora {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHostNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

bool IsIpv6Char(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

bool IsValidEventBaseAddress(const Text& address) {
  Text rest;
  if (address.rfind("http://", 0) == 0) {
    rest = address.substr(7);
  } else if (address.rfind("https://", 0) == 0) {
    rest = address.substr(8);
  } else {
    return false;
  }
  size_t hostEnd = 0;
  if (!rest.empty() && rest[0] == '[') {
    hostEnd = rest.find(']');
    if (hostEnd == Text::npos || hostEnd == 1) return false;
    for (size_t i = 1; i < hostEnd; ++i) {
      if (!IsIpv6Char(rest[i])) return false;
    }
    ++hostEnd;
  } else {
    while (hostEnd < rest.size() && IsHostNameChar(rest[hostEnd])) ++hostEnd;
    if (hostEnd == 0) return false;
  }
  if (hostEnd == rest.size()) return true;
  // Only a port may follow the host, so a trailing slash is refused here.
  if (rest[hostEnd] != ':') return false;
  // The port's value counts, written with leading zeros or without (as at
  // build time, and as libcurl reads it).
  const Text port = rest.substr(hostEnd + 1);
  if (port.empty()) return false;
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return false;
    // Held at 65536, so a long row of digits cannot overflow and still ends out of range, while
    // 00080 counts as 80.
    value = std::min(value * 10 + (c - '0'), 65536L);
  }
  return value >= 1 && value <= 65535;
}

}  // namespace pelkora
