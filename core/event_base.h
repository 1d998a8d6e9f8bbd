// The address of an event server, as the program is built for one or told
// of one at its start.
#pragma once

#include <algorithm>
#include <string_view>

namespace pelkora {

namespace event_base {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsHostNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

constexpr bool IsIpv6Char(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace event_base

// An http or https address made of a scheme and a host (a name, or an IP
// address with IPv6 in brackets) with an optional port from 1 to 65535, and
// nothing after it: the poll path is appended as it is, so a trailing slash
// or a path would break every request. A constant expression, so that the
// configured address is checked as the program is built (build_config.cpp).
constexpr bool IsValidEventBaseAddress(std::string_view address) {
  using event_base::IsDigit, event_base::IsHostNameChar, event_base::IsIpv6Char;
  std::string_view rest;
  if (address.starts_with("http://")) {
    rest = address.substr(7);
  } else if (address.starts_with("https://")) {
    rest = address.substr(8);
  } else {
    return false;
  }
  size_t hostEnd = 0;
  if (!rest.empty() && rest[0] == '[') {
    hostEnd = rest.find(']');
    if (hostEnd == std::string_view::npos || hostEnd == 1) return false;
    for (size_t i = 1; i < hostEnd; ++i) {
      if (!IsIpv6Char(rest[i])) return false;
    }
    ++hostEnd;
  } else {
    while (hostEnd < rest.size() && IsHostNameChar(rest[hostEnd])) ++hostEnd;
    if (hostEnd == 0) return false;
  }
  if (hostEnd == rest.size()) return true;
  if (rest[hostEnd] != ':') return false;
  // The port's value counts, written with leading zeros or without (as
  // libcurl reads it).
  const std::string_view port = rest.substr(hostEnd + 1);
  if (port.empty()) return false;
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return false;
    value = std::min(value * 10 + (c - '0'), 65536L);
  }
  return value >= 1 && value <= 65535;
}

}  // namespace pelkora
